#include <gtest/gtest.h>

#include <string>

#include "headless.h"
#include "sections.h"
#include "temp_dir.h"

namespace {

class SectionsTest : public ::testing::Test {
 protected:
  void SetUp() override { StartConsole(&front); }
  // Paints the section out of the data file and gives what the scratch file holds.
  std::string Extracted(const std::string &dat, const std::string &marker) {
    WriteBytes(kDataFileName, dat);
    PaintSection(marker);
    return ReadBytes(kScratchFileName);
  }
  TempDir dir;
  HeadlessFrontend front;
};

TEST_F(SectionsTest, ExtractionCases) {
  const std::string k300(300, 'y');
  struct Case {
    const char *name;
    std::string dat;
    std::string scratch;
  } cases[] = {
      {"between marker and =End=", "x\r\n=Cover=\r\na\r\nb\r\n=End=\r\nc\r\n", "a\r\nb\r\n"},
      {"the first marker wins", "=Cover=\r\none\r\n=End=\r\n=Cover=\r\ntwo\r\n=End=\r\n", "one\r\n"},
      {"a trailing blank or other case is no marker",
       "=Cover= \r\nno\r\n=End=\r\n=cover=\r\nno\r\n=End=\r\n=Cover=\r\nyes\r\n=End=\r\n", "yes\r\n"},
      {"=End= with a blank is content", "=Cover=\r\na\r\n=End= \r\nb\r\n=End=\r\n", "a\r\n=End= \r\nb\r\n"},
      {"the marker inside the section is copied", "=Cover=\r\n=Cover=\r\n=End=\r\n", "=Cover=\r\n"},
      {"lines are cut to 255", "=Cover=\r\n" + k300 + "\r\n=End=\r\n", std::string(255, 'y') + "\r\n"},
      {"lone CR ends become CR LF, lone LF stays", "=Cover=\ra\nb\rc\r=End=\r", "a\nb\r\nc\r\n"},
      {"directly followed by =End=", "=Cover=\r\n=End=\r\n", ""},
      {"Ctrl-Z hides later sections", "=Menu=\r\nm\r\n=End=\r\n\x1a=Cover=\r\nhidden\r\n=End=\r\n", ""},
      {"a missing marker gives an empty page", "=Menu=\r\nm\r\n=End=\r\n", ""},
      {"no =End= keeps what was copied", "=Cover=\r\nlast\r\nwords", "last\r\nwords\r\n"},
      {"sections in any order", "=Credits=\r\nc\r\n=End=\r\n=Cover=\r\nfront\r\n=End=\r\n", "front\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StartConsole(&front);
    EXPECT_EQ(Extracted(c.dat, "=Cover="), c.scratch);
  }
}

TEST_F(SectionsTest, PaintSectionPaintsEveryCopiedLineFromTheCursor) {
  // Over 64 KiB of section, so that the copy is only partly written out
  // before the flush that the painter relies on.
  std::string dat = "=Menu=\r\n";
  for (int i = 1; i <= 3000; ++i) dat += "menu line " + std::to_string(i) + std::string(20, '.') + "\r\n";
  dat += "=End=\r\n";
  WriteBytes(kDataFileName, dat);
  MoveCursor(1, 1);
  PaintSection("=Menu=");
  EXPECT_EQ(RowText(Screen(), 24).substr(0, 15), "menu line 3000.");
  EXPECT_EQ(ReadBytes(kScratchFileName).size(), dat.size() - 15);  // all but the marker and =End= lines
}

TEST_F(SectionsTest, ShowSectionShowsTheSectionAndCanRepeat) {
  WriteBytes(kDataFileName, "=Credits=\r\nthanks\r\n=End=\r\n=Cover=\r\nfront page\r\n=End=\r\n");
  front.Type(KeyEvent{27, 0}, 5000);
  front.Type(KeyEvent{27, 0}, 10000);
  ShowSection("=Cover=");
  ShowSection("=Credits=");
  ASSERT_EQ(front.screens_at_key_waits.size(), 2u);
  EXPECT_EQ(RowText(front.screens_at_key_waits[0], 1).substr(0, 10), "front page");
  EXPECT_EQ(RowText(front.screens_at_key_waits[1], 1).substr(0, 7), "thanks ");
  EXPECT_EQ(ReadBytes(kScratchFileName), "thanks\r\n");
}

}  // namespace
