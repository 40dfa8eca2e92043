// The two programs as an editor runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "check.h"
#include "magazine_format.h"
#include "mkdat.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string output;  // standard output and standard error together
};

Outcome RunCommand(const std::string &command) {
  Outcome run{-1, ""};
  FILE *pipe = popen((command + " 2>&1 </dev/null").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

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
  ASSERT_EQ(mkdat.status, 0) << mkdat.output;
  // The cover's line is padded to 79 columns, the menu's is not.
  const std::string cover(kCoverMarker), menu(kMenuMarker), end(kEndMarker);
  const std::string start = cover + "\r\n @X0E\xDB\xDF\xDC page 1" + std::string(68, ' ') + "\r\n" +
                            end + "\r\n" + menu + "\r\n @X0E\xDB\xDF\xDC page 2\r\n" + end +
                            "\r\n";
  EXPECT_EQ(ReadBytes("m.dat").substr(0, start.size()), start);

  Outcome check = RunCommand(kCheck + " m.dat");
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output, "m.dat: clean; 15 of 15 sections found, 45 lines\n");

  // A wide line in the intro, the third section: its line 2 is line 8.
  const std::string intro(kReaderMarkers[2]);
  WriteBytes("03.txt", Section(intro, std::string(81, '-') + "\n"));
  ASSERT_EQ(RunCommand(kMkdat + " m.dat 0*.txt 1*.txt").status, 0);
  check = RunCommand(kCheck + " m.dat");
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.output,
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
  EXPECT_NE(run.output.find("bad.txt:2:6: error: U+201C"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("bad.txt:2:9: error: U+201D"), std::string::npos) << run.output;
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
      {kCheck + " missing.dat", 2, "cannot read missing.dat"},
      {kCheck + " .", 2, "cannot read ."},
      {kCheck + " -- -odd.dat", 2, "cannot read -odd.dat"},
      {kCheck + " --help", 0, "Exit status: 0 clean, 1 errors or warnings found, 2 unreadable file,\n64"},
      {kCheck + " --help", 0, "a frame corner that its side does not meet"},
      {kMkdat + " out.dat", 64, "tavrin-mkdat: no section file\nUsage: tavrin-mkdat [OPTION]... OUT SECTION_FILE..."},
      {kMkdat + " out.dat missing.txt", 2, "cannot read missing.txt"},
      {kMkdat + " --help", 0, "Usage: tavrin-mkdat"},
  };
  for (const Expect &c : cases) {
    const Outcome run = RunCommand(c.command);
    EXPECT_EQ(run.status, c.status) << c.command << "\n" << run.output;
    EXPECT_NE(run.output.find(c.phrase), std::string::npos) << c.command << "\n" << run.output;
  }
}

}  // namespace
