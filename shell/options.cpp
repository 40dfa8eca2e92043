/*
 * Turns the argument list into a CommandLine and writes the --help text, both from one table of
 * options. Rows builds that table around a ReaderOptions, and its handlers store each setting
 * straight into it. ParseCommandLine hands the table to ParseOptions, which may settle the exit
 * code; if it does not, the rules that span several options, ITEM and FILE are checked here. The
 * first rule broken ends the parse through UsageError, so one call reports one mistake.
 */
#include "options.h"

#include <string_view>

#include "plain_text.h"
#include "program.h"
#include "quote.h"
#include "songs.h"

namespace {

constexpr const char *kProgram = "tavrin";
constexpr const char *kSynopsis = "tavrin [OPTION]... [FILE]";

// One row per option: a new option is a row here and, if it carries a
// setting, a field in ReaderOptions.
std::vector<OptionRow> Rows(ReaderOptions &options) {
  // The handlers hold options by reference, so the rows must not outlive it. A handler returns an
  // empty string when it took the value, otherwise the words for what a value must look like.
  return {
      {"mute", 'm', nullptr, "no music; the sound device is not opened at all",
       [&options](const char *) {
         options.mute = true;
         return std::string();
       }},
      {"volume", 0, "N", "scale the music to N per cent, 0 to 100 (default 100)",
       [&options](const char *value) {
         const auto number = WholeNumberIn(value, 0, 100);
         // This tests whether there is a number, not whether it is zero: 0 passes and gives volume
         // 0, while 101 is refused.
         if (!number) return std::string("a number from 0 to 100");
         options.volume = *number;
         return std::string();
       }},
      {"song", 0, "N", "play song N (0 to 4) instead of one drawn at random",
       [&options](const char *value) {
         // The bound follows kSongCount, but the help and the message spell out 4: a change in the
         // number of songs must reach both texts.
         const auto number = WholeNumberIn(value, 0, kSongCount - 1);
         if (!number) return std::string("a number from 0 to 4");
         options.song = *number;
         return std::string();
       }},
      {"window", 0, nullptr, "show the magazine in a window, as the VGA drew it",
       [&options](const char *) {
         options.window = true;
         return std::string();
       }},
      {"terminal", 0, nullptr, "show it in the terminal even where a window could open",
       [&options](const char *) {
         options.terminal = true;
         return std::string();
       }},
      {"aspect", 0, "W:H", "4:3 as a CRT showed the window, or 1:1 (the default)",
       [&options](const char *value) {
         const std::string_view aspect(value);
         if (aspect != "4:3" && aspect != "1:1") return std::string("4:3 or 1:1");
         // Assigned for both values, so a 1:1 handled after a 4:3 turns the setting off again.
         options.crt_aspect = aspect == "4:3";
         return std::string();
       }},
      {"list", 0, nullptr, "list the menu's items (number, title, marker) and exit",
       [&options](const char *) {
         options.list = true;
         return std::string();
       }},
      // ITEM is checked once the whole command line is read, so that its
      // message says what is wrong with it, not what a value must look like.
      {"text", 0, "ITEM", "write the text of ITEM's page (or all) as UTF-8 and exit",
       [&options](const char *value) {
         options.text = value;
         return std::string();
       }},
  };
}

}  // namespace

std::string ReaderHelp() {
  std::string text = std::string("Usage: ") + kSynopsis +
                     "\n"
                     "Reads issue #7 of the TAVRIN disk magazine, with its music, in the terminal,\n"
                     "or in a window of its own when started without one where a display is.\n"
                     "\n"
                     "With no FILE: ./tavrin.dat when there is one, otherwise the installed issue,\n"
                     "tavrin/tavrin.dat under $XDG_DATA_HOME, $XDG_DATA_DIRS, then the install's\n"
                     "share/. A FILE that is a directory means the tavrin.dat in it.\n"
                     "\n";
  // Rows needs an object for its handlers to refer to; nothing reads this one afterwards.
  ReaderOptions unused;
  text += OptionHelpLines(Rows(unused));
  text +=
      "\n"
      "ITEM is an item's number (1 to 13), a section's marker (=ke-lite=, cover,\n"
      "credits), a word of its title that no other title holds, or all: the whole\n"
      "issue in the order the menu turns.\n"
      "\n"
      "Exit status: 0 after the normal end, 1 when neither the terminal nor a window\n"
      "can be used, 64 for a wrong command line, 255 after Ctrl-C, 128 + N after\n"
      "signal N (129 also when the window is closed or its display goes away), and\n"
      "the DOS error code after a run-time error report or when --text cannot read\n"
      "the data file (2: it is missing).\n"
      "The keys, the files and the environment are in tavrin(1).\n";
  return text;
}

CommandLine ParseCommandLine(const std::vector<std::string> &args) {
  CommandLine result;
  // The handlers write into result.options while the arguments are parsed. The help text is built
  // on every call, asked for or not.
  const ParsedCommandLine parsed = ParseOptions(args, kProgram, kSynopsis, ReaderHelp(), Rows(result.options));
  result.exit_code = parsed.exit_code;
  // Tests that a code is set, not its value, so the 0 after --help returns here too.
  if (result.exit_code) return result;
  const auto usage_error = [&result](const std::string &line) {
    result.exit_code = UsageError(kProgram, kSynopsis, line);
    return result;
  };
  if (result.options.window && result.options.terminal) return usage_error("--window and --terminal exclude each other");
  if (result.options.list && result.options.text) return usage_error("--list and --text exclude each other");
  if (result.options.text) {
    std::string why;
    // Called only for its verdict: the pages are dropped and whoever writes them asks again. An
    // ITEM that is empty or names QUIT ends here.
    if (PagesNamed(*result.options.text, why).empty()) return usage_error(why);
  }
  // Names the first operand too many: for "a b c" that is b.
  if (parsed.operands.size() > 1) return usage_error("extra operand " + Quoted(parsed.operands[1]));
  if (parsed.operands.size() == 1 && result.options.list)
    return usage_error("--list takes no FILE: the items are the program's own");
  if (parsed.operands.size() == 1) {
    // From here on a file that is set has a name that is not empty.
    if (parsed.operands[0].empty()) return usage_error("the data file's name is empty");
    result.options.file = parsed.operands[0];
  }
  return result;
}
