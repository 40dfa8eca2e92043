// tavrin in a web page: the same reader, started by the page (web/page.js)
// in the in-memory file system's folder that holds tavrin.dat, with the
// page's query as its command line (?song=2&mute is --song=2 --mute).
#include <cstdio>
#include <string>

#include "canvas.h"
#include "data_files.h"
#include "exit_guard.h"
#include "frontend.h"
#include "menu.h"
#include "options.h"
#include "plain_text.h"
#include "worklet_output.h"

int main(int argc, char **argv) {
  // A page's process never ends: every way out leaves the reader's words on
  // the page and the page at rest.
  SetProcessEnd(EndInPage);
  const CommandLine command = ParseCommandLine({argv, argv + argc});
  if (command.exit_code) ExitProgram(*command.exit_code);
  const ReaderOptions &options = command.options;
  // ?list and ?text=NAME: the text on the page that says the magazine closed.
  if (options.list) {
    std::fputs(ItemList().c_str(), stdout);
    ExitProgram(0);
  }
  if (options.text) {
    std::string unused;
    ExitProgram(WritePlainText(ChooseDataFile(options.file).path, PagesNamed(*options.text, unused)));
  }
  SetWorkletMusic(options.mute, options.volume);
  const DataFileChoice data_file = ChooseDataFile(options.file);
  StartConsole(OpenCanvas(CanvasOptions{options.crt_aspect}));
  if (std::string why; !UseDataFile(data_file, why))
    ExitProgram(1, "tavrin: cannot make a private directory for the scratch file: " + why + "\n");
  ExitProgram(RunReader(options.song));
}
