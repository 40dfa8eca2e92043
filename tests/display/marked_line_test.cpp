#include <gtest/gtest.h>

#include <string>

#include "marked_line.h"
#include "scripted.h"
#include "temp_dir.h"

namespace {

// What a line leaves on row 1, written from column 1 in foreground 3 on
// background 5: the text, then each cell's foreground and background as hex
// digits.
struct MarkedCase {
  const char *line;
  const char *text;
  const char *foreground;
  const char *background;
};

const MarkedCase kCases[] = {
    {"@X14Hello", "Hello", "44444", "11111"},
    {"@X0FTitle@X07 body", "Title body", "FFFFF77777", "0000000000"},
    {"a@b", "a@b", "333", "555"},
    {"@x12", "@x12", "3333", "5555"},
    {"@@X12", "@@X12", "33333", "55555"},
    {"@X9Zx", "x", "3", "5"},          // nothing selected, nothing written
    {"@X0ax", "x", "3", "0"},          // lower-case a is no foreground
    {"@X8Fx", "x", "F", "5"},          // 8 is no background
    {"@X7Ax@X06y", "xy", "A6", "70"},  // codes in the middle of text
    {"ab@X", "ab", "33", "55"},        // cut short: nothing of it written
    {"ab@X1", "ab", "33", "55"},
    {"ab@X12", "ab", "33", "55"},      // whole: 4 characters, sets colours
    {"ab@", "ab@", "333", "555"},      // a lone trailing "@" is text
    {"", "", "", ""},
};

int Hex(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

TEST(WriteMarkedLine, ObeysColourCodesAsWritten) {
  ScriptedFrontend front;
  for (const MarkedCase &c : kCases) {
    SCOPED_TRACE(c.line);
    StartConsole(&front);
    SetForeground(3);
    SetBackground(5);
    WriteMarkedLine(c.line);
    const ScreenState &s = Screen();
    const std::string text = c.text;
    EXPECT_EQ(RowText(s, 1), text + std::string(80 - text.size(), ' '));
    for (std::size_t i = 0; i < text.size(); ++i) {
      const int column = static_cast<int>(i) + 1;
      EXPECT_EQ(ForegroundAt(s, column, 1), Hex(c.foreground[i])) << "column " << column;
      EXPECT_EQ(BackgroundAt(s, column, 1), Hex(c.background[i])) << "column " << column;
    }
    // Every line ends light grey on black, in column 1 of the next row.
    EXPECT_EQ(s.attribute, 0x07);
    EXPECT_EQ(s.column, 1);
    EXPECT_EQ(s.row, 2);
  }
}

TEST(WriteMarkedLine, EightyCharactersWrapBeforeTheLineEnd) {
  ScriptedFrontend front;
  StartConsole(&front);
  MoveCursor(1, 3);
  WriteMarkedLine(std::string(80, '='));
  EXPECT_EQ(Screen().row, 5);
  // On row 25 the line end scrolls, and the new row is black.
  MoveCursor(1, 25);
  WriteMarkedLine("@X4Fred to the end");
  EXPECT_EQ(RowText(Screen(), 24).substr(0, 15), "red to the end ");
  EXPECT_EQ(BackgroundAt(Screen(), 1, 25), 0);
  EXPECT_EQ(Screen().row, 25);
}

TEST(PaintFile, WritesEveryLineFromTheCursorAndScrollsPastTheLastRow) {
  TempDir dir;
  ScriptedFrontend front;
  StartConsole(&front);
  WriteBytes("empty", "");
  MoveCursor(7, 9);
  PaintFile("empty");
  EXPECT_EQ(Screen().column, 7);
  EXPECT_EQ(Screen().row, 9);

  std::string many;
  for (int i = 1; i <= 30; ++i) many += "@X1Eline " + std::to_string(i) + "\r\n";
  WriteBytes("many", many);
  MoveCursor(1, 1);
  PaintFile("many");
  // 30 lines from row 1: the screen scrolled 6 rows, row 25 is the new blank.
  EXPECT_EQ(RowText(Screen(), 1).substr(0, 7), "line 7 ");
  EXPECT_EQ(RowText(Screen(), 24).substr(0, 7), "line 30");
  EXPECT_EQ(ForegroundAt(Screen(), 1, 24), 14);
  EXPECT_EQ(BackgroundAt(Screen(), 1, 24), 1);
  EXPECT_EQ(RowText(Screen(), 25), std::string(80, ' '));
}

}  // namespace
