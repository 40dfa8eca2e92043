// The two programs as an editor runs them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "check.h"
#include "magazine_format.h"
#include "mkdat.h"
#include "run_command.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

using Outcome = CommandRun;

// Standard output and standard error together.
Outcome RunCommand(const std::string &command) { return RunShellCommand(command + " 2>&1"); }

const std::string kCheck = TAVRIN_CHECK_PATH;
const std::string kMkdat = TAVRIN_MKDAT_PATH;

std::string Section(const std::string &marker, const std::string &body) {
  return marker + "\n" + body + std::string(kEndMarker) + "\n";
}

// Every section the reader asks for as a UTF-8 source, numbered in the
// order of the bundled magazine; each page line holds glyphs.
void WriteSources() {
  int n = 0;
  for (std::string_view marker : kReaderMarkers) {
    char name[32];
    std::snprintf(name, sizeof name, "%02d.txt", ++n);
    WriteBytes(name, Section(std::string(marker),
                             " @X0E\u2588\u2580\u2584 page " + std::to_string(n) + "\n"));
  }
}

TEST(TavrinTools, MkdatThenCheckAsAnEditorDoes) {
  TempDir dir;
  WriteSources();
  Outcome mkdat = RunCommand(kMkdat + " m.dat 0*.txt 1*.txt");
  ASSERT_EQ(mkdat.status, 0) << mkdat.out;
  // The cover's line is padded to 79 columns, the menu's is not.
  const std::string cover(kCoverMarker), menu(kMenuMarker), end(kEndMarker);
  const std::string start = cover + "\r\n @X0E\xDB\xDF\xDC page 1" + std::string(68, ' ') + "\r\n" +
                            end + "\r\n" + menu + "\r\n @X0E\xDB\xDF\xDC page 2\r\n" + end +
                            "\r\n";
  EXPECT_EQ(ReadBytes("m.dat").substr(0, start.size()), start);

  Outcome check = RunCommand(kCheck + " m.dat");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, "m.dat: clean; 15 of 15 sections found, 45 lines\n");

  // A wide line in the intro, the third section: its line 2 is line 8.
  const std::string intro(kReaderMarkers[2]);
  WriteBytes("03.txt", Section(intro, std::string(81, '-') + "\n"));
  ASSERT_EQ(RunCommand(kMkdat + " m.dat 0*.txt 1*.txt").status, 0);
  check = RunCommand(kCheck + " m.dat");
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out,
            "m.dat:8: error: line is 81 columns wide; the pager wraps it onto the next row, where "
            "the next line overwrites it [" + intro + " line 2]\n"
            "m.dat: 1 error, 0 warnings; 15 of 15 sections found, 45 lines\n");
}

TEST(TavrinTools, MkdatRefusesAndLeavesTheOldFile) {
  TempDir dir;
  WriteBytes("m.dat", "old");
  WriteBytes("bad.txt", Section(std::string(kCoverMarker), "said \u201Chi\u201D\n"));
  const Outcome run = RunCommand(kMkdat + " m.dat bad.txt");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("bad.txt:2:6: error: U+201C"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("bad.txt:2:9: error: U+201D"), std::string::npos) << run.out;
  EXPECT_EQ(ReadBytes("m.dat"), "old");
}

TEST(TavrinTools, ExitStatusTellsUsageAndUnreadableFiles) {
  TempDir dir;
  struct Expect {
    std::string command;
    int status;
    std::string phrase;
  };
  const std::vector<Expect> cases = {
      {kCheck, 64, "tavrin-check: missing operand\nUsage: tavrin-check [OPTION]... FILE"},
      {kCheck + " a b", 64, "tavrin-check: extra operand 'b'\nUsage: tavrin-check [OPTION]... FILE"},
      {kCheck + " missing.dat", 2, "cannot read 'missing.dat': No such file or directory"},
      {kCheck + " .", 2, "cannot read '.': a directory, not a regular file"},
      {kCheck + " -- -odd.dat", 2, "cannot read '-odd.dat'"},
      {kCheck + " --help", 0, "Exit status: 0 clean, 1 errors or warnings found, 2 unreadable file,\n64"},
      {kCheck + " --help", 0, "a frame corner that its side does not meet"},
      {kMkdat + " out.dat", 64, "tavrin-mkdat: no section file\nUsage: tavrin-mkdat [OPTION]... OUT SECTION_FILE..."},
      {kMkdat + " out.dat missing.txt", 2, "cannot read 'missing.txt'"},
      {kMkdat + " --help", 0, "Usage: tavrin-mkdat"},
  };
  for (const Expect &c : cases) {
    const Outcome run = RunCommand(c.command);
    EXPECT_EQ(run.status, c.status) << c.command << "\n" << run.out;
    EXPECT_NE(run.out.find(c.phrase), std::string::npos) << c.command << "\n" << run.out;
  }
}

// Neither tool reads anything but a regular file, nor one past the size
// limit: a FIFO with no writer and /dev/zero used to be read for ever.
TEST(TavrinTools, OnlyRegularFilesWithinTheSizeLimitAreRead) {
  TempDir dir;
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  fs::create_symlink("/dev/zero", "zero");
  fs::create_directory("folder");
  // Sparse: one byte past the limit costs no disk.
  WriteBytes("big", "");
  fs::resize_file("big", 16 * 1024 * 1024 + 1);
  WriteBytes("limit", std::string(16 * 1024 * 1024, '\r'));
  struct Expect {
    std::string file;
    std::string why;
  };
  const std::vector<Expect> cases = {
      {"fifo", "'fifo': a FIFO, not a regular file"},
      {"zero", "'zero': a character device, not a regular file"},
      {"folder", "'folder': a directory, not a regular file"},
      {"big", "'big': 16777217 bytes, more than the 16 MiB the tools read"},
  };
  for (const Expect &c : cases) {
    // timeout: a tool that blocks on the FIFO fails the case instead of hanging it.
    const Outcome check = RunCommand("timeout 20 " + kCheck + " " + c.file);
    EXPECT_EQ(check.status, 2) << c.file << "\n" << check.out;
    EXPECT_EQ(check.out, "tavrin-check: cannot read " + c.why + "\n");
    const Outcome mkdat = RunCommand("timeout 20 " + kMkdat + " out.dat " + c.file);
    EXPECT_EQ(mkdat.status, 2) << c.file << "\n" << mkdat.out;
    EXPECT_EQ(mkdat.out, "tavrin-mkdat: cannot read " + c.why + "\n");
    EXPECT_FALSE(fs::exists("out.dat"));
  }
  // A file of exactly the limit is read: every byte a line end.
  const Outcome check = RunCommand(kCheck + " limit");
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("0 of 15 sections found, 16777216 lines"), std::string::npos)
      << check.out;
}

}  // namespace
