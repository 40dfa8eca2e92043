// What every program of the package says about itself, by the GNU
// conventions: --version on standard output, and the exit status of a
// command line it cannot take.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A wrong option, a missing or wrong value, a missing or extra operand
// (sysexits' EX_USAGE).
constexpr int kUsageExit = 64;

// The package's version, one number for every program.
std::string_view PackageVersion();

// What --version prints: "PROGRAM (tavrin) VERSION" ("tavrin VERSION" for the
// reader), the copyright and the licence.
std::string VersionText(std::string_view program);

// What a program writes to standard error after the line that names the
// wrong option or value: its synopsis and where to read more.
std::string UsageHint(std::string_view program, std::string_view synopsis);

// One row of a program's command line: a new option is a row here.
struct OptionRow {
  const char *name;
  char letter;        // the short form, or 0 for none
  const char *value;  // the value's name in the help; nullptr: takes none
  const char *help;
  // Takes the option (value is nullptr for one that takes none): empty to go
  // on, otherwise what the value must be ("a number from 0 to 100").
  std::function<std::string(const char *value)> take;
};

struct ParsedCommandLine {
  // Set when the program is to end at once with this code: 0 after --help
  // or --version, kUsageExit after a wrong option or value, its text written.
  std::optional<int> exit_code;
  std::vector<std::string> operands;  // in the order given
};

// Every program's command line by the GNU conventions: options and operands
// in any order, "--" ends the options, -h/--help writes help and -V/--version
// the version to standard output, and a wrong option or value is named on
// standard error with the usage hint. args[0] is the program as started;
// messages name it program. -h and -V come before the program's own rows.
ParsedCommandLine ParseOptions(const std::vector<std::string> &args, std::string_view program,
                               std::string_view synopsis, std::string_view help, const std::vector<OptionRow> &rows);

// The help's lines for the options, -h and -V first, the texts in one column
// two past the widest option (column 23 at least).
std::string OptionHelpLines(const std::vector<OptionRow> &rows);

// Writes "PROGRAM: LINE" and the usage hint to standard error: kUsageExit.
int UsageError(std::string_view program, std::string_view synopsis, std::string_view line);

// A whole decimal number from low to high: no sign, blank or anything after it.
std::optional<int> WholeNumberIn(std::string_view text, int low, int high);
