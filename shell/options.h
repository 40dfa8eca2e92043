// The reader's command line, by the GNU conventions: options and the file in
// any order, "--" ends the options, --help and --version answer on standard
// output, and a wrong option or value is named on standard error with the
// usage (exit 64). With no arguments the reader runs as it always has.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ReaderOptions {
  bool mute = false;                // no music: the sound device is not opened
  int volume = 100;                 // the chip's output, in per cent
  std::optional<int> song;          // 0..4; unset: drawn at start-up
  std::optional<std::string> file;  // the data file, or a directory holding tavrin.dat
  bool window = false;              // --window: a window of its own, even in a terminal
  bool terminal = false;            // --terminal: the terminal, even where a window could open
  bool crt_aspect = false;          // --aspect=4:3: the window's picture as a 4:3 CRT showed it
  bool list = false;                // --list: the menu's items on standard output
  std::optional<std::string> text;  // --text ITEM: that page's text on standard output
};

struct CommandLine {
  ReaderOptions options;
  // Set when the program is to end at once with this code: 0 after --help
  // or --version, kUsageExit after a wrong command line, its text written.
  std::optional<int> exit_code;
};

// args[0] is the program as started; messages name it "tavrin".
CommandLine ParseCommandLine(const std::vector<std::string> &args);

// What --help prints.
std::string ReaderHelp();
