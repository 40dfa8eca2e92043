// tavrin: the reader of issue #7, started in the directory that holds tavrin.dat.
#include <unistd.h>

#include <cstdio>

#include "exit_guard.h"
#include "frontend_choice.h"
#include "menu.h"
#include "screen.h"
#include "terminal.h"
#include "window.h"

namespace {

constexpr char kWindowTitle[] = "TAVRIN issue #7, December 1993";

}  // namespace

int main(int argc, char **argv) {
  const FrontendOptions options = TakeFrontendOptions(argc, argv);
  if (!options.error.empty()) {
    std::fprintf(stderr, "tavrin: %s\n", options.error.c_str());
    return 2;
  }
  const bool on_terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  Frontend *frontend = nullptr;
  if (ChooseFrontend(options, on_terminal, DisplayReachable()) == FrontendKind::kWindow)
    frontend = OpenWindow(WindowOptions{kWindowTitle, options.crt_aspect});
  else
    frontend = OpenTerminal();
  if (!frontend) return 1;
  StartConsole(frontend);
  ExitProgram(RunReader());
}
