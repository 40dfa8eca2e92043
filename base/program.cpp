#include "program.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "quote.h"

std::string_view PackageVersion() { return TAVRIN_VERSION; }

std::string VersionText(std::string_view program) {
  std::string text(program);
  if (program != "tavrin") text += " (tavrin)";
  text += " ";
  text += PackageVersion();
  text +=
      "\n"
      "Copyright (C) 2026 the tavrin developers\n"
      "License GPLv2+: GNU GPL version 2 or later <https://www.gnu.org/licenses/old-licenses/gpl-2.0.html>\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n";
  return text;
}

std::string UsageHint(std::string_view program, std::string_view synopsis) {
  std::string text = "Usage: ";
  text += synopsis;
  text += "\nTry '";
  text += program;
  text += " --help' for more information.\n";
  return text;
}

namespace {

// --help and --version, every program's.
std::vector<OptionRow> WithCommonRows(const std::vector<OptionRow> &rows) {
  std::vector<OptionRow> all = {{"help", 'h', nullptr, "show this help and exit", nullptr},
                                {"version", 'V', nullptr, "show the version and the licence and exit", nullptr}};
  all.insert(all.end(), rows.begin(), rows.end());
  return all;
}

// Long options without a short form answer getopt with their row number
// past the range of characters.
constexpr int kRowCode = 256;

void Write(std::FILE *stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

void WrongOption(const char *program, const std::string &what) { Write(stderr, std::string(program) + ": " + what + "\n"); }

// getopt_long, but a wrong option is named here, in getopt's own words with
// the user's word quoted: getopt writes it byte for byte, escapes and all.
// Returns what getopt_long returns, and '?' after every wrong option (a
// missing value included), its line written to standard error.
int NextOption(int argc, char **argv, const char *short_options, const option *long_options) {
  // A leading ':' has getopt tell a missing value (':') from a wrong option.
  std::string options = short_options;
  options.insert(options.empty() || (options[0] != '+' && options[0] != '-') ? 0 : 1, ":");
  opterr = 0;
  const int code = getopt_long(argc, argv, options.c_str(), long_options, nullptr);
  if (code != '?' && code != ':') return code;
  const char *program = argv[0];
  // A long option's trouble leaves optind past its word; a missing value can
  // only be at the last word.
  const std::string word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
  const bool long_form = word.size() > 2 && word.compare(0, 2, "--") == 0;
  const auto name_of = [&](int value) -> std::string {
    for (const option *o = long_options; o && o->name; ++o)
      if (o->val == value && word.compare(2, std::strlen(o->name), o->name) == 0) return o->name;
    for (const option *o = long_options; o && o->name; ++o)
      if (o->val == value) return o->name;
    return "";
  };
  if (code == ':') {
    if (long_form)
      WrongOption(program, "option '--" + name_of(optopt) + "' requires an argument");
    else
      WrongOption(program, "option requires an argument -- " + Quoted(std::string(1, static_cast<char>(optopt))));
    return '?';
  }
  const bool short_letter = optopt > 0 && optopt < 256 && optopt != ':' && optopt != ';' &&
                            std::strchr(short_options, optopt) != nullptr;
  if (optopt != 0 && (optopt >= 256 || short_letter) && long_form) {
    WrongOption(program, "option '--" + name_of(optopt) + "' doesn't allow an argument");
  } else if (optopt != 0) {
    WrongOption(program, "invalid option -- " + Quoted(std::string(1, static_cast<char>(optopt))));
  } else {
    // Unknown, or the start of more than one option's name.
    const std::size_t equals = word.find('=');
    const std::string typed = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    std::vector<std::string> matches;
    for (const option *o = long_options; o && o->name; ++o)
      if (std::strncmp(o->name, typed.c_str(), typed.size()) == 0) matches.push_back(std::string("'--") + o->name + "'");
    if (matches.size() > 1) {
      std::string line = "option " + Quoted(word) + " is ambiguous; possibilities:";
      for (const std::string &m : matches) line += " " + m;
      WrongOption(program, line);
    } else {
      WrongOption(program, "unrecognized option " + Quoted(word));
    }
  }
  return '?';
}

}  // namespace

std::string OptionHelpLines(const std::vector<OptionRow> &rows) {
  std::vector<std::pair<std::string, const char *>> lines;
  std::size_t width = 22;  // the texts start two columns past the widest option, at 23 at least
  for (const OptionRow &row : WithCommonRows(rows)) {
    std::string left = row.letter ? std::string("  -") + row.letter + ", --" : std::string("      --");
    left += row.name;
    if (row.value) left += std::string("=") + row.value;
    width = std::max(width, left.size() + 2);
    lines.emplace_back(left, row.help);
  }
  std::string text;
  for (auto &[left, help] : lines) text += left + std::string(width - left.size(), ' ') + help + "\n";
  return text;
}

int UsageError(std::string_view program, std::string_view synopsis, std::string_view line) {
  Write(stderr, std::string(program) + ": " + std::string(line) + "\n" + UsageHint(program, synopsis));
  return kUsageExit;
}

std::optional<int> WholeNumberIn(std::string_view digits, int low, int high) {
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.empty() || digits[0] < '0' || digits[0] > '9' || error != std::errc() ||
      end != digits.data() + digits.size() || number < low || number > high)
    return std::nullopt;
  return number;
}

ParsedCommandLine ParseOptions(const std::vector<std::string> &args, std::string_view program,
                               std::string_view synopsis, std::string_view help, const std::vector<OptionRow> &own_rows) {
  const std::vector<OptionRow> rows = WithCommonRows(own_rows);
  const auto code_of = [&](std::size_t row) { return rows[row].letter ? rows[row].letter : kRowCode + int(row); };
  ParsedCommandLine result;
  // getopt permutes and names the program from argv[0]: it works on a copy.
  std::vector<std::string> words = args.empty() ? std::vector<std::string>(1) : args;
  words[0] = program;
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::string short_options;
  std::vector<option> long_options;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const OptionRow &o = rows[row];
    if (o.letter) short_options += std::string(1, o.letter) + (o.value ? ":" : "");
    long_options.push_back({o.name, o.value ? required_argument : no_argument, nullptr, code_of(row)});
  }
  long_options.push_back({nullptr, 0, nullptr, 0});

  optind = 0;  // a full restart of getopt's scan, for every call
  for (;;) {
    const int code = NextOption(static_cast<int>(words.size()), argv.data(), short_options.c_str(), long_options.data());
    if (code == -1) break;
    std::size_t row = 0;
    while (row < rows.size() && code_of(row) != code) ++row;
    if (row == rows.size()) {  // NextOption has named what is wrong
      Write(stderr, UsageHint(program, synopsis));
      result.exit_code = kUsageExit;
      return result;
    }
    if (row < 2) {
      Write(stdout, row == 0 ? std::string(help) : VersionText(program));
      result.exit_code = 0;
      return result;
    }
    if (const std::string wanted = rows[row].take(optarg); !wanted.empty()) {
      result.exit_code = UsageError(program, synopsis,
                                    "invalid value " + Quoted(optarg ? optarg : "") + " for --" +
                                        rows[row].name + ": " + wanted);
      return result;
    }
  }
  for (std::size_t i = static_cast<std::size_t>(optind); i < words.size(); ++i) result.operands.push_back(argv[i]);
  return result;
}
