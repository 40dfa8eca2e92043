// The reader's command line: argument vectors and what each must give.
#include "options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "program.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Command lines go through ParseCommandLine with the output streams captured, and the exit code,
// the printed text and the returned options are compared with tables. An unset exit code means the
// reader would start, and only then are the options compared; 0 goes with text on standard output,
// kUsageExit with a message on standard error. The big table covers file, mute, volume and song,
// and two smaller ones cover the front-end choice and the text modes. The last two tests hold the
// help and version texts against ReaderHelp and VersionText.
struct Case {
  std::vector<std::string> args;  // after the program's name
  std::optional<int> exit_code;   // unset: the reader runs
  // Read only in rows whose exit_code is unset; in the others Run() just fills the place.
  ReaderOptions options;          // when it runs
  std::string first_line;         // of standard output (exit 0) or standard error (64)
};

// The defaults expected are no file, sound on, volume 100 and no song chosen. Arguments are
// positional, so a row that wants song 3 must spell out those before it: Run(std::nullopt, false,
// 100, 3). Fields not set here keep ReaderOptions' own initial values, and the test over kCases
// does not compare them.
ReaderOptions Run(std::optional<std::string> file = std::nullopt, bool mute = false, int volume = 100,
                  std::optional<int> song = std::nullopt) {
  ReaderOptions o;
  o.file = file;
  o.mute = mute;
  o.volume = volume;
  o.song = song;
  return o;
}

// Must stay above kCases: objects in one source file are initialized in order of definition, and
// kCases copies this string while it is being built.
const std::string kVersionLine = "tavrin " + std::string(PackageVersion());

// Both ends of a range are tried with the first value past them: volume 0 and 100 pass, -1 and 101
// fail; song 0 and 4 pass, 5 fails. The word after --volume is its value even when it begins with
// a dash, so '-1' is a bad number, not an unknown option. 99999999999 does not fit in 32 bits and
// must be refused under its own digits, not wrapped into range.
const Case kCases[] = {
    // No arguments: the reader as it always was.
    {{}, std::nullopt, Run(), ""},
    {{"-h"}, 0, Run(), "Usage: tavrin [OPTION]... [FILE]"},
    {{"--help"}, 0, Run(), "Usage: tavrin [OPTION]... [FILE]"},
    {{"--he"}, 0, Run(), "Usage: tavrin [OPTION]... [FILE]"},  // a long option's unique prefix
    {{"-V"}, 0, Run(), kVersionLine},
    {{"--version"}, 0, Run(), kVersionLine},
    // --help answers even after a good option, before looking at the rest.
    {{"-m", "--help", "--bogus"}, 0, Run(), "Usage: tavrin [OPTION]... [FILE]"},
    {{"-m"}, std::nullopt, Run(std::nullopt, true), ""},
    {{"--mute"}, std::nullopt, Run(std::nullopt, true), ""},
    {{"--volume", "50"}, std::nullopt, Run(std::nullopt, false, 50), ""},
    {{"--volume=0"}, std::nullopt, Run(std::nullopt, false, 0), ""},
    {{"--volume=100"}, std::nullopt, Run(std::nullopt, false, 100), ""},
    {{"--song", "3"}, std::nullopt, Run(std::nullopt, false, 100, 3), ""},
    {{"--song=0"}, std::nullopt, Run(std::nullopt, false, 100, 0), ""},
    {{"--song=4"}, std::nullopt, Run(std::nullopt, false, 100, 4), ""},
    // Options and the file in any order; "--" ends the options.
    {{"mag.dat"}, std::nullopt, Run("mag.dat"), ""},
    {{"mag.dat", "-m", "--song", "2"}, std::nullopt, Run("mag.dat", true, 100, 2), ""},
    {{"--volume", "7", "some/dir", "--mute"}, std::nullopt, Run("some/dir", true, 7), ""},
    {{"--", "--mute"}, std::nullopt, Run("--mute"), ""},
    {{"-m", "--", "-x.dat"}, std::nullopt, Run("-x.dat", true), ""},
    // Wrong options and values: one line naming them, then the usage.
    {{"--bogus"}, kUsageExit, Run(), "tavrin: unrecognized option '--bogus'"},
    {{"-x"}, kUsageExit, Run(), "tavrin: invalid option -- 'x'"},
    {{"-mx"}, kUsageExit, Run(), "tavrin: invalid option -- 'x'"},
    {{"--mute=yes"}, kUsageExit, Run(), "tavrin: option '--mute' doesn't allow an argument"},
    {{"--volume"}, kUsageExit, Run(), "tavrin: option '--volume' requires an argument"},
    {{"--volume", "101"},
     kUsageExit,
     Run(),
     "tavrin: invalid value '101' for --volume: a number from 0 to 100"},
    {{"--volume", "-1"},
     kUsageExit,
     Run(),
     "tavrin: invalid value '-1' for --volume: a number from 0 to 100"},
    {{"--volume", "+5"},
     kUsageExit,
     Run(),
     "tavrin: invalid value '+5' for --volume: a number from 0 to 100"},
    {{"--volume", "50%"},
     kUsageExit,
     Run(),
     "tavrin: invalid value '50%' for --volume: a number from 0 to 100"},
    {{"--volume", ""}, kUsageExit, Run(), "tavrin: invalid value '' for --volume: a number from 0 to 100"},
    {{"--volume", "99999999999"},
     kUsageExit,
     Run(),
     "tavrin: invalid value '99999999999' for --volume: a number from 0 to 100"},
    {{"--song", "5"}, kUsageExit, Run(), "tavrin: invalid value '5' for --song: a number from 0 to 4"},
    {{"--song", "x"}, kUsageExit, Run(), "tavrin: invalid value 'x' for --song: a number from 0 to 4"},
    {{"a.dat", "b.dat"}, kUsageExit, Run(), "tavrin: extra operand 'b.dat'"},
    {{""}, kUsageExit, Run(), "tavrin: the data file's name is empty"},
    // A wrong value stops the scan: a later --help is not reached.
    {{"--song", "9", "--help"},
     kUsageExit,
     Run(),
     "tavrin: invalid value '9' for --song: a number from 0 to 4"},
};

std::string FirstLine(const std::string &text) { return text.substr(0, text.find('\n')); }

TEST(CommandLine, EachArgumentVectorGivesItsOptionsOrItsExit) {
  for (const Case &c : kCases) {
    // Brackets keep empty arguments visible in a failure: --volume with an empty value shows as
    // 'tavrin [--volume] []'.
    std::string shown;
    for (const std::string &a : c.args) shown += " [" + a + "]";
    SCOPED_TRACE("tavrin" + shown);
    // A full path stands as the program's name while the expected messages begin with plain
    // 'tavrin:', so the path must not show up in them.
    std::vector<std::string> args{"/usr/bin/tavrin"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Both captures end before the first check, so a failure report is not swallowed. GoogleTest
    // allows one capture of a stream at a time, so each start needs its GetCaptured call before
    // the next case.
    CaptureStdout();
    CaptureStderr();
    const CommandLine line = ParseCommandLine(args);
    const std::string out = GetCapturedStdout();
    const std::string err = GetCapturedStderr();

    // Two optionals are compared: an unset one equals only another unset one, so running and
    // exiting with 0 stay apart.
    EXPECT_EQ(line.exit_code, c.exit_code);
    if (!c.exit_code) {
      EXPECT_EQ(out, "");
      EXPECT_EQ(err, "");
      EXPECT_EQ(line.options.file, c.options.file);
      EXPECT_EQ(line.options.mute, c.options.mute);
      EXPECT_EQ(line.options.volume, c.options.volume);
      EXPECT_EQ(line.options.song, c.options.song);
    } else if (*c.exit_code == 0) {
      EXPECT_EQ(FirstLine(out), c.first_line);
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(out, "");
      EXPECT_EQ(FirstLine(err), c.first_line);
      // The one line, then the usage and where to read more.
      EXPECT_EQ(err.substr(err.find('\n') + 1),
                "Usage: tavrin [OPTION]... [FILE]\nTry 'tavrin --help' for more information.\n");
    }
  }
}

// The options that choose the front-end.
TEST(CommandLine, WindowTerminalAndAspect) {
  struct FrontCase {
    std::vector<std::string> args;
    bool window, terminal, crt;
    std::string error;  // the first line on standard error, for a wrong command line
  };
  // A repeated --aspect is no error and the last one wins: 4:3 and then 1:1 leaves crt_aspect
  // false. In rows with an error the three flags are not read.
  const FrontCase cases[] = {
      {{}, false, false, false, ""},
      {{"--window"}, true, false, false, ""},
      {{"--terminal"}, false, true, false, ""},
      {{"--aspect", "4:3"}, false, false, true, ""},
      {{"--aspect=4:3", "--window", "mag.dat"}, true, false, true, ""},
      {{"--aspect=4:3", "--aspect=1:1"}, false, false, false, ""},
      {{"--aspect", "16:9"}, false, false, false, "tavrin: invalid value '16:9' for --aspect: 4:3 or 1:1"},
      {{"--aspect"}, false, false, false, "tavrin: option '--aspect' requires an argument"},
      {{"--window", "--terminal"}, false, false, false, "tavrin: --window and --terminal exclude each other"},
  };
  for (const FrontCase &c : cases) {
    std::vector<std::string> args{"tavrin"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(c.args));
    CaptureStderr();
    const CommandLine line = ParseCommandLine(args);
    const std::string err = GetCapturedStderr();
    if (!c.error.empty()) {
      EXPECT_EQ(line.exit_code, kUsageExit);
      EXPECT_EQ(FirstLine(err), c.error);
      continue;
    }
    EXPECT_EQ(line.exit_code, std::nullopt);
    EXPECT_EQ(err, "");
    EXPECT_EQ(line.options.window, c.window);
    EXPECT_EQ(line.options.terminal, c.terminal);
    EXPECT_EQ(line.options.crt_aspect, c.crt);
  }
}

// --list and --text: what they take, and what they refuse before anything
// is read.
TEST(CommandLine, ListAndText) {
  struct TextCase {
    std::vector<std::string> args;
    bool list;
    std::optional<std::string> text, file;
    std::string error;  // the first line on standard error, for a wrong command line
  };
  // The item is checked during the parse, so an unknown or ambiguous name already ends with
  // kUsageExit. The row with control bytes expects them spelled in shell quoting: byte 0x1b is
  // octal 033 and becomes $'\033', byte 0x07 becomes $'\a'.
  const TextCase cases[] = {
      {{"--list"}, true, std::nullopt, std::nullopt, ""},
      {{"--text", "7"}, false, "7", std::nullopt, ""},
      {{"--text=all", "mag.dat"}, false, "all", "mag.dat", ""},
      {{"mag.dat", "--text", "hirez"}, false, "hirez", "mag.dat", ""},
      {{"--text", "kestrum"}, false, std::nullopt, std::nullopt, "tavrin: 'kestrum' is in more than one title"},
      {{"--text", "14"}, false, std::nullopt, std::nullopt, "tavrin: no item '14': the items are 1 to 13"},
      {{"--text", "4"}, false, std::nullopt, std::nullopt, "tavrin: item 4 is QUIT, which closes the magazine"},
      {{"--text", "a\x1b]0;b\x07"}, false, std::nullopt, std::nullopt, "tavrin: no page is named 'a'$'\\033'']0;b'$'\\a'"},
      {{"--text"}, false, std::nullopt, std::nullopt, "tavrin: option '--text' requires an argument"},
      {{"--list", "--text", "1"}, false, std::nullopt, std::nullopt, "tavrin: --list and --text exclude each other"},
      {{"--list", "mag.dat"}, false, std::nullopt, std::nullopt, "tavrin: --list takes no FILE"},
  };
  for (const TextCase &c : cases) {
    std::vector<std::string> args{"tavrin"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(c.args));
    CaptureStdout();
    CaptureStderr();
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(GetCapturedStdout(), "");
    const std::string err = GetCapturedStderr();
    if (!c.error.empty()) {
      EXPECT_EQ(line.exit_code, kUsageExit);
      // Only as much of the line as the row gives is compared, because a message may go on, as the
      // one for 'kestrum' does with the titles that match.
      EXPECT_EQ(FirstLine(err).substr(0, c.error.size()), c.error);
      EXPECT_EQ(err.find_first_of("\x1b\x07"), std::string::npos) << "a control byte reached the terminal";
      continue;
    }
    EXPECT_EQ(line.exit_code, std::nullopt);
    EXPECT_EQ(err, "");
    EXPECT_EQ(line.options.list, c.list);
    // The item is kept as typed: '7' stays '7' and is not turned into a marker.
    EXPECT_EQ(line.options.text, c.text);
    EXPECT_EQ(line.options.file, c.file);
  }
}

TEST(CommandLine, HelpNamesEveryOptionAndTheExitStatus) {
  CaptureStdout();
  ParseCommandLine({"tavrin", "--help"});
  const std::string help = GetCapturedStdout();
  EXPECT_EQ(help, ReaderHelp());
  for (const char *item :
       {"-h, --help", "-V, --version", "-m, --mute", "--volume=N", "--song=N", "--window", "--terminal",
        "--aspect=W:H", "--list", "--text=ITEM", "64", "129", "255"})
    EXPECT_NE(help.find(item), std::string::npos) << item;
  // It fits an 80-column terminal.
  for (std::size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
}

TEST(CommandLine, VersionGivesTheVersionAndTheLicence) {
  CaptureStdout();
  ParseCommandLine({"tavrin", "-V"});
  const std::string text = GetCapturedStdout();
  EXPECT_EQ(text, VersionText("tavrin"));
  // The two literals are joined at compile time, so TAVRIN_EXPECTED_VERSION must be defined as a
  // string literal. Unlike kVersionLine, this expectation does not go through PackageVersion().
  EXPECT_EQ(FirstLine(text), "tavrin " TAVRIN_EXPECTED_VERSION);
  EXPECT_NE(text.find("GNU GPL version 2 or later"), std::string::npos);
}

}  // namespace
