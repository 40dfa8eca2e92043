#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "plain_text.h"
#include "program.h"
#include "quote.h"
#include "songs.h"

namespace {

constexpr const char *kProgram = "tavrin";
constexpr const char *kSynopsis = "tavrin [OPTION]... [FILE]";

enum class Outcome { kGoOn, kHelp, kVersion, kWrongValue };

// One row per option: a new option is a row here and, if it carries a
// setting, a field in ReaderOptions.
struct OptionRow {
  const char *name;
  char letter;        // the short form, or 0 for none
  const char *value;  // the value's name in the help; nullptr: takes none
  const char *help;
  Outcome (*take)(ReaderOptions &options, const char *value);
};

// A whole decimal number from low to high: no sign, blank or anything after it.
std::optional<int> NumberIn(const char *text, int low, int high) {
  const std::string_view digits(text);
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.empty() || digits[0] < '0' || digits[0] > '9' || error != std::errc() ||
      end != digits.data() + digits.size() || number < low || number > high)
    return std::nullopt;
  return number;
}

Outcome WrongValue(const char *option, const char *value, const char *wanted) {
  std::fprintf(stderr, "%s: invalid value %s for --%s: %s\n", kProgram, Quoted(value).c_str(), option, wanted);
  return Outcome::kWrongValue;
}

const OptionRow kOptions[] = {
    {"help", 'h', nullptr, "show this help and exit",
     [](ReaderOptions &, const char *) { return Outcome::kHelp; }},
    {"version", 'V', nullptr, "show the version and the licence and exit",
     [](ReaderOptions &, const char *) { return Outcome::kVersion; }},
    {"mute", 'm', nullptr, "no music; the sound device is not opened at all",
     [](ReaderOptions &options, const char *) {
       options.mute = true;
       return Outcome::kGoOn;
     }},
    {"volume", 0, "N", "scale the music to N per cent, 0 to 100 (default 100)",
     [](ReaderOptions &options, const char *value) {
       const auto number = NumberIn(value, 0, 100);
       if (!number) return WrongValue("volume", value, "a number from 0 to 100");
       options.volume = *number;
       return Outcome::kGoOn;
     }},
    {"song", 0, "N", "play song N (0 to 4) instead of one drawn at random",
     [](ReaderOptions &options, const char *value) {
       const auto number = NumberIn(value, 0, kSongCount - 1);
       if (!number) return WrongValue("song", value, "a number from 0 to 4");
       options.song = *number;
       return Outcome::kGoOn;
     }},
    {"window", 0, nullptr, "show the magazine in a window, as the VGA drew it",
     [](ReaderOptions &options, const char *) {
       options.window = true;
       return Outcome::kGoOn;
     }},
    {"terminal", 0, nullptr, "show it in the terminal even where a window could open",
     [](ReaderOptions &options, const char *) {
       options.terminal = true;
       return Outcome::kGoOn;
     }},
    {"aspect", 0, "W:H", "4:3 as a CRT showed the window, or 1:1 (the default)",
     [](ReaderOptions &options, const char *value) {
       const std::string_view aspect(value);
       if (aspect != "4:3" && aspect != "1:1") return WrongValue("aspect", value, "4:3 or 1:1");
       options.crt_aspect = aspect == "4:3";
       return Outcome::kGoOn;
     }},
    {"list", 0, nullptr, "list the menu's items (number, title, marker) and exit",
     [](ReaderOptions &options, const char *) {
       options.list = true;
       return Outcome::kGoOn;
     }},
    {"text", 0, "ITEM", "write the text of ITEM's page (or all) as UTF-8 and exit",
     [](ReaderOptions &options, const char *value) {
       std::string why;
       if (PagesNamed(value, why).empty()) {
         std::fprintf(stderr, "%s: %s\n", kProgram, why.c_str());
         return Outcome::kWrongValue;
       }
       options.text = value;
       return Outcome::kGoOn;
     }},
};

constexpr int kOptionCount = static_cast<int>(std::size(kOptions));

// Long options without a short form answer getopt with their row number
// past the range of characters.
constexpr int kRowCode = 256;

int CodeOf(int row) { return kOptions[row].letter ? kOptions[row].letter : kRowCode + row; }

int RowOf(int code) {
  for (int row = 0; row < kOptionCount; ++row)
    if (CodeOf(row) == code) return row;
  return -1;
}

bool Fail(const char *line = nullptr) {
  if (line) std::fprintf(stderr, "%s: %s\n", kProgram, line);
  std::fputs(UsageHint(kProgram, kSynopsis).c_str(), stderr);
  return false;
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
  for (const OptionRow &row : kOptions) {
    std::string left = row.letter ? std::string("  -") + row.letter + ", --" : std::string("      --");
    left += row.name;
    if (row.value) left += std::string("=") + row.value;
    left.resize(std::max<std::size_t>(left.size() + 2, 22), ' ');
    text += left + row.help + "\n";
  }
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
  // getopt permutes and names the program from argv[0]: it works on a copy.
  std::vector<std::string> words = args.empty() ? std::vector<std::string>{kProgram} : args;
  words[0] = kProgram;
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::string short_options;
  std::vector<option> long_options;
  for (int row = 0; row < kOptionCount; ++row) {
    const OptionRow &o = kOptions[row];
    if (o.letter) short_options += std::string(1, o.letter) + (o.value ? ":" : "");
    long_options.push_back({o.name, o.value ? required_argument : no_argument, nullptr, CodeOf(row)});
  }
  long_options.push_back({nullptr, 0, nullptr, 0});

  const auto usage_error = [&result]() {
    result.exit_code = kUsageExit;
    return result;
  };
  optind = 0;  // a full restart of getopt's scan, for every call
  for (;;) {
    const int code = NextOption(static_cast<int>(words.size()), argv.data(), short_options.c_str(), long_options.data());
    if (code == -1) break;
    const int row = RowOf(code);
    if (row < 0) {
      Fail();
      return usage_error();
    }
    switch (kOptions[row].take(result.options, optarg)) {
      case Outcome::kGoOn:
        break;
      case Outcome::kHelp:
        std::fputs(ReaderHelp().c_str(), stdout);
        result.exit_code = 0;
        return result;
      case Outcome::kVersion:
        std::fputs(VersionText(kProgram).c_str(), stdout);
        result.exit_code = 0;
        return result;
      case Outcome::kWrongValue:
        Fail();
        return usage_error();
    }
  }
  if (result.options.window && result.options.terminal) {
    Fail("--window and --terminal exclude each other");
    return usage_error();
  }
  if (result.options.list && result.options.text) {
    Fail("--list and --text exclude each other");
    return usage_error();
  }
  const int operands = static_cast<int>(words.size()) - optind;
  if (operands > 1) {
    Fail(("extra operand " + Quoted(argv[optind + 1])).c_str());
    return usage_error();
  }
  if (operands == 1 && result.options.list) {
    Fail("--list takes no FILE: the items are the program's own");
    return usage_error();
  }
  if (operands == 1) {
    if (argv[optind][0] == '\0') {
      Fail("the data file's name is empty");
      return usage_error();
    }
    result.options.file = argv[optind];
  }
  return result;
}
