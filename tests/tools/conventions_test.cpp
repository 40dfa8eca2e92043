// The five tools keep the GNU conventions the reader keeps: --help and
// --version on standard output with exit 0, a wrong option named on standard
// error with the usage and exit 64.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "run_command.h"
#include "temp_dir.h"

namespace {

struct Ran {
  int status;
  std::string out, err;
};

// Standard output and standard error apart.
Ran RunTool(const std::string &command) {
  Ran ran{-1, "", ""};
  std::string err_file = testing::TempDir() + "tool_err_XXXXXX";
  const int fd = mkstemp(err_file.data());
  if (fd < 0) return ran;
  close(fd);
  const CommandRun run = RunShellCommand(command + " 2>" + err_file);
  ran.status = run.status;
  ran.out = run.out;
  ran.err = ReadBytes(err_file);
  std::remove(err_file.c_str());
  return ran;
}

std::string FirstLine(const std::string &text) { return text.substr(0, text.find('\n')); }

struct Tool {
  std::string name, path;
};

const Tool kTools[] = {
    {"tavrin-mkdat", TAVRIN_MKDAT},
    {"tavrin-check", TAVRIN_CHECK},
    {"tavrin-songc", TAVRIN_SONGC},
    {"tavrin-render", TAVRIN_RENDER},
    {"tavrin-shot", TAVRIN_SHOT},
};

TEST(ToolConventions, VersionHelpAndAWrongOption) {
  for (const Tool &tool : kTools) {
    SCOPED_TRACE(tool.name);
    for (const char *option : {"--version", "-V"}) {
      const Ran version = RunTool(tool.path + " " + option);
      EXPECT_EQ(version.status, 0);
      EXPECT_EQ(FirstLine(version.out), tool.name + " (tavrin) " TAVRIN_EXPECTED_VERSION);
      EXPECT_NE(version.out.find("GNU GPL version 2 or later"), std::string::npos);
      EXPECT_EQ(version.err, "");
    }
    for (const char *option : {"--help", "-h"}) {
      const Ran help = RunTool(tool.path + " " + option);
      EXPECT_EQ(help.status, 0);
      EXPECT_EQ(FirstLine(help.out).rfind("Usage: " + tool.name + " ", 0), 0u) << help.out;
      EXPECT_NE(help.out.find("--version"), std::string::npos);
      EXPECT_EQ(help.err, "");
    }
    const Ran wrong = RunTool(tool.path + " --bogus");
    EXPECT_EQ(wrong.status, 64);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(FirstLine(wrong.err), tool.name + ": unrecognized option '--bogus'");
    EXPECT_NE(wrong.err.find("\nUsage: " + tool.name + " "), std::string::npos) << wrong.err;
    EXPECT_NE(wrong.err.find("Try '" + tool.name + " --help' for more information.\n"), std::string::npos);

    const Ran bare = RunTool(tool.path);
    EXPECT_EQ(bare.status, 64) << "no operand is a wrong command line";
    EXPECT_NE(bare.err.find("Usage: " + tool.name), std::string::npos) << bare.err;
  }
}

// What each tool takes besides: values checked, operands counted.
TEST(ToolConventions, WrongValuesAndOperands) {
  struct Case {
    std::string command;
    std::string line;
  };
  const std::string render = TAVRIN_RENDER, songc = TAVRIN_SONGC;
  const Case cases[] = {
      {render + " --song 5 -o x.wav", "tavrin-render: invalid value '5' for --song: a number from 0 to 4"},
      {render + " --song 2x -o x.wav", "tavrin-render: invalid value '2x' for --song: a number from 0 to 4"},
      {render + " --song 1 --seconds 0 -o x.wav",
       "tavrin-render: invalid value '0' for --seconds: a length must be above 0"},
      {render + " --song 1", "tavrin-render: no output file: -o OUT.wav"},
      {render + " a.hsc --song 1 -o x.wav", "tavrin-render: either SONG.hsc or --song N, not both"},
      {render + " -o", "tavrin-render: option requires an argument -- 'o'"},
      {songc + " a.score", "tavrin-songc: no output file: -o SONG.hsc"},
      {songc + " a.score b.score -o x.hsc", "tavrin-songc: extra operand 'b.score'"},
      {songc + " --embed out.cpp", "tavrin-songc: no song to embed"},
      {songc + " --embed out.cpp -o x.hsc a.hsc", "tavrin-songc: --embed takes neither -o nor --info"},
  };
  for (const Case &c : cases) {
    const Ran ran = RunTool(c.command);
    EXPECT_EQ(ran.status, 64) << c.command;
    EXPECT_EQ(FirstLine(ran.err), c.line) << c.command;
  }
}

}  // namespace
