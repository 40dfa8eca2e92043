#include "program.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include "utf8.h"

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

std::string Quoted(std::string_view word) {
  std::string text = "'";
  for (std::size_t at = 0; at < word.size();) {
    const auto lead = static_cast<std::uint8_t>(word[at]);
    const Utf8Char c = DecodeUtf8(word, at);
    // C1 controls too: 0x9B is a CSI to a terminal.
    const bool control = c.character < 0x20 || c.character == 0x7F || (c.character >= 0x80 && c.character <= 0x9F);
    if (lead == '\\') {
      text += "\\\\";
    } else if (!c.valid || control) {
      constexpr char kDigits[] = "0123456789ABCDEF";
      text += "\\x";
      text += kDigits[lead >> 4];
      text += kDigits[lead & 0x0F];
    } else {
      text.append(word.substr(at, static_cast<std::size_t>(c.length)));
      at += static_cast<std::size_t>(c.length);
      continue;
    }
    at += 1;
  }
  return text + "'";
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
  opterr = 1;  // getopt names a wrong option itself, in the GNU words
  for (;;) {
    const int code = getopt_long(static_cast<int>(words.size()), argv.data(), short_options.c_str(),
                                 long_options.data(), nullptr);
    if (code == -1) break;
    std::size_t row = 0;
    while (row < rows.size() && code_of(row) != code) ++row;
    if (row == rows.size()) {  // getopt has named what is wrong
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
