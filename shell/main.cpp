// tavrin: the reader of issue #7. Started with no arguments in the directory
// that holds tavrin.dat it reads that file, as it always did; the options and
// the installed issue are ways around that case (options.h, data_files.h).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "audio.h"
#include "data_files.h"
#include "exit_guard.h"
#include "frontend.h"
#include "frontend_choice.h"
#include "kit.h"
#include "menu.h"
#include "options.h"
#include "plain_text.h"
#include "terminal.h"
#include "window.h"

namespace {

constexpr char kWindowTitle[] = "TAVRIN issue #7, December 1993";

}  // namespace

int main(int argc, char **argv) {
  // Before anything touches the terminal or opens a window: --help,
  // --version and a wrong command line leave it as it was.
  const CommandLine command = ParseCommandLine({argv, argv + argc});
  if (command.exit_code) return *command.exit_code;
  const ReaderOptions &options = command.options;
  if (options.list) {
    std::fputs(ItemList().c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (options.text) {
    // No terminal, no sound and no scratch file: the text comes straight
    // from the data file.
    std::string unused;
    return WritePlainText(ChooseDataFile(options.file).path, PagesNamed(*options.text, unused));
  }
  SetMusicMuted(options.mute);
  SetMusicVolume(options.volume);
  const DataFileChoice data_file = ChooseDataFile(options.file);

  const bool on_terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  Frontend *frontend = nullptr;
  if (ChooseFrontend(options.window, options.terminal, on_terminal, DisplayReachable()) == FrontendKind::kWindow)
    frontend = OpenWindow(WindowOptions{kWindowTitle, options.crt_aspect});
  else
    frontend = OpenTerminal();
  if (!frontend) return 1;
  StartConsole(frontend);
  // After the front-end took the signals: from here a signal ends the program
  // through the exit guard, which removes the private directory.
  if (std::string why; !UseDataFile(data_file, why)) {
    RunExitHooks();
    std::fprintf(stderr, "tavrin: cannot make a private directory for the scratch file: %s\n", why.c_str());
    std::exit(1);
  }
  ExitProgram(RunReader(options.song));
}
