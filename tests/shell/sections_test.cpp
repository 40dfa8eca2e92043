#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "magazine_format.h"
#include "scripted.h"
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
  ScriptedFrontend front;
};

// Sections asked for, and the line that ends one.
const std::string Cover(kCoverMarker), Menu(kMenuMarker), Credits(kCreditsMarker), End(kEndMarker);

// The lines, each followed by CR LF.
std::string Dat(const std::vector<std::string> &lines) {
  std::string dat;
  for (const std::string &line : lines) dat += line + "\r\n";
  return dat;
}

std::string Lower(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

TEST_F(SectionsTest, ExtractionCases) {
  const std::string k300(300, 'y');
  struct Case {
    const char *name;
    std::string dat;
    std::string scratch;
  } cases[] = {
      {"between marker and end marker", Dat({"x", Cover, "a", "b", End, "c"}), Dat({"a", "b"})},
      {"the first marker wins", Dat({Cover, "one", End, Cover, "two", End}), Dat({"one"})},
      {"a trailing blank or other case is no marker",
       Dat({Cover + " ", "no", End, Lower(Cover), "no", End, Cover, "yes", End}), Dat({"yes"})},
      {"an end marker with a blank is content", Dat({Cover, "a", End + " ", "b", End}),
       Dat({"a", End + " ", "b"})},
      {"the marker inside the section is copied", Dat({Cover, Cover, End}), Dat({Cover})},
      {"lines are cut to 255", Dat({Cover, k300, End}), Dat({std::string(255, 'y')})},
      {"lone CR ends become CR LF, lone LF stays", Cover + "\ra\nb\rc\r" + End + "\r",
       "a\nb\r\nc\r\n"},
      {"directly followed by the end marker", Dat({Cover, End}), ""},
      {"Ctrl-Z hides later sections", Dat({Menu, "m", End}) + "\x1a" + Dat({Cover, "hidden", End}),
       ""},
      {"a missing marker gives an empty page", Dat({Menu, "m", End}), ""},
      {"no end marker keeps what was copied", Dat({Cover, "last"}) + "words", Dat({"last", "words"})},
      {"sections in any order", Dat({Credits, "c", End, Cover, "front", End}), Dat({"front"})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StartConsole(&front);
    EXPECT_EQ(Extracted(c.dat, Cover), c.scratch);
    // The count that the tools page by is the lines that extraction copies.
    int copied = 0;
    for (std::size_t at = 0; (at = c.scratch.find("\r\n", at)) != std::string::npos; at += 2) ++copied;
    EXPECT_EQ(SectionLineCount(c.dat, Cover), copied);
  }
}

TEST_F(SectionsTest, PaintSectionPaintsEveryCopiedLineFromTheCursor) {
  // Over 64 KiB of section, so that the copy is only partly written out
  // before the flush that the painter relies on.
  std::string dat = Menu + "\r\n";
  for (int i = 1; i <= 3000; ++i) dat += "menu line " + std::to_string(i) + std::string(20, '.') + "\r\n";
  dat += End + "\r\n";
  WriteBytes(kDataFileName, dat);
  MoveCursor(1, 1);
  PaintSection(Menu);
  EXPECT_EQ(RowText(Screen(), 24).substr(0, 15), "menu line 3000.");
  // All but the marker and end marker lines.
  EXPECT_EQ(ReadBytes(kScratchFileName).size(), dat.size() - Menu.size() - End.size() - 4);
}

TEST_F(SectionsTest, ShowSectionShowsTheSectionAndCanRepeat) {
  WriteBytes(kDataFileName, Dat({Credits, "thanks", End, Cover, "front page", End}));
  front.Type(KeyEvent{27, 0}, 5000);
  front.Type(KeyEvent{27, 0}, 10000);
  ShowSection(Cover);
  ShowSection(Credits);
  ASSERT_EQ(front.screens_at_key_waits.size(), 2u);
  EXPECT_EQ(RowText(front.screens_at_key_waits[0], 1).substr(0, 10), "front page");
  EXPECT_EQ(RowText(front.screens_at_key_waits[1], 1).substr(0, 7), "thanks ");
  EXPECT_EQ(ReadBytes(kScratchFileName), "thanks\r\n");
}

}  // namespace
