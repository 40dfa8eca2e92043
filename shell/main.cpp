// tavrin: the reader of issue #7, started in the directory that holds tavrin.dat.
#include "exit_guard.h"
#include "menu.h"
#include "screen.h"
#include "terminal.h"

int main() {
  Frontend *terminal = OpenTerminal();
  if (!terminal) return 1;
  StartConsole(terminal);
  ExitProgram(RunReader());
}
