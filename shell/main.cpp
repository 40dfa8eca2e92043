// tavrin: the reader of issue #7. Started with no arguments in the directory
// that holds tavrin.dat it reads that file, as it always did; the options and
// the installed issue are ways around that case (options.h, data_files.h).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio.h"
#include "data_files.h"
#include "exit_guard.h"
#include "kit.h"
#include "menu.h"
#include "options.h"
#include "screen.h"
#include "terminal.h"

int main(int argc, char **argv) {
  // Before anything touches the terminal: --help, --version and a wrong
  // command line leave it as it was.
  const CommandLine command = ParseCommandLine({argv, argv + argc});
  if (command.exit_code) return *command.exit_code;
  const ReaderOptions &options = command.options;
  SetMusicMuted(options.mute);
  SetMusicVolume(options.volume);
  const DataFileChoice data_file = ChooseDataFile(options.file);

  Frontend *terminal = OpenTerminal();
  if (!terminal) return 1;
  StartConsole(terminal);
  // After the terminal took the signals: from here a signal ends the program
  // through the exit guard, which removes the private directory.
  if (!UseDataFile(data_file)) {
    const int error = errno;
    RunExitHooks();
    std::fprintf(stderr, "tavrin: cannot make a private directory for the scratch file: %s\n",
                 std::strerror(error));
    std::exit(1);
  }
  ExitProgram(RunReader(options.song));
}
