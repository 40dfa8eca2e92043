/*
 * Drives the console's free functions against a scripted frontend and checks what they leave in
 * the screen model, the DAC, the pending keys and, for Ctrl-Break, the exit of the process. The
 * fixture starts the console on its own frontend before each test body, so a test begins with a
 * blank screen. Tests queue keys on that frontend and then call GetKey or WaitMs, which take them;
 * its frames and counters show what was presented.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "console.h"
#include "frontend.h"
#include "scripted.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { StartConsole(&front); }
  const ScreenState &screen() { return Screen(); }
  ScriptedFrontend front;
};

TEST_F(ConsoleTest, StartsBlankLightGreyOnBlackWithTheStandardPalette) {
  EXPECT_EQ(screen().attribute, 0x07);
  EXPECT_EQ(screen().column, 1);
  EXPECT_EQ(screen().row, 1);
  EXPECT_EQ(RowText(screen(), 25), std::string(80, ' '));
  // Text colours reach the DAC through the attribute mapping.
  const int expected_index[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  // Colours are not DAC indexes: 6 goes to entry 20, and 8 to 15 go to 56 to 63, so the DAC reads
  // below use the mapped numbers.
  for (int colour = 0; colour < 16; ++colour) EXPECT_EQ(DacIndexOfColour(colour), expected_index[colour]);
  EXPECT_EQ(ReadDac(0), (DacEntry{0, 0, 0}));
  EXPECT_EQ(ReadDac(1), (DacEntry{0, 0, 42}));
  EXPECT_EQ(ReadDac(20), (DacEntry{42, 21, 0}));  // brown
  EXPECT_EQ(ReadDac(7), (DacEntry{42, 42, 42}));
  EXPECT_EQ(ReadDac(56), (DacEntry{21, 21, 21}));
  EXPECT_EQ(ReadDac(62), (DacEntry{63, 63, 21}));  // yellow
  EXPECT_EQ(ReadDac(63), (DacEntry{63, 63, 63}));
  EXPECT_EQ(ReadDac(64), (DacEntry{0, 0, 0}));
}

// Where the cursor ends after writing bytes from a starting position.
struct WriteCase {
  const char *name;
  int column, row;
  std::string bytes;
  int end_column, end_row;
  bool scrolled;
};

TEST_F(ConsoleTest, WritingMovesTheCursorWrapsAndScrolls) {
  // Wrapping happens as soon as column 80 is filled, not at the next character: from column 79, x
  // lands on 79, y on 80, and the cursor is already at column 1 of row 4.
  const WriteCase cases[] = {
      {"plain text", 1, 2, "abc", 4, 2, false},
      {"wrap after column 80", 79, 3, "xy", 1, 4, false},
      {"wrap on row 25 scrolls", 80, 25, "z", 1, 25, true},
      {"CR goes to column 1", 40, 5, "\r", 1, 5, false},
      {"LF goes down, column kept", 40, 5, "\n", 40, 6, false},
      {"LF on row 25 scrolls", 40, 25, "\n", 40, 25, true},
      {"BS moves left without erasing", 3, 2, "\b", 2, 2, false},
      {"BS stops at column 1", 1, 2, "\b\b", 1, 2, false},
      {"BEL does not move", 10, 10, "\a", 10, 10, false},
      {"ESC is a glyph", 10, 10, "\x1b", 11, 10, false},
  };
  for (const WriteCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh console, or a scroll in an earlier case would spoil the marker. The
    // word in row 1 is that marker: a scroll moves it off the top, so its absence means scrolled.
    StartConsole(&front);
    MoveCursor(1, 1);
    WriteText("top");
    MoveCursor(c.column, c.row);
    WriteText(c.bytes);
    EXPECT_EQ(screen().column, c.end_column);
    EXPECT_EQ(screen().row, c.end_row);
    EXPECT_EQ(RowText(screen(), 1).substr(0, 3) == "top", !c.scrolled);
  }
}

TEST_F(ConsoleTest, ControlsWriteNothingAndOtherBytesAreGlyphs) {
  MoveCursor(1, 4);
  // The a is overwritten: BS returns to column 1, b lands there, and BEL only beeps, so column 2
  // still holds a space.
  WriteText("a\bb\a");
  EXPECT_EQ(RowText(screen(), 4).substr(0, 2), "b ");
  EXPECT_EQ(front.beeps, 1);
  MoveCursor(1, 5);
  for (int b : {0, 1, 9, 12, 26, 27, 127, 219, 255}) WriteChar(static_cast<std::uint8_t>(b));
  const std::string row = RowText(screen(), 5);
  EXPECT_EQ(row.substr(0, 9), std::string("\x00\x01\x09\x0c\x1a\x1b\x7f\xdb\xff", 9));
}

TEST_F(ConsoleTest, ScrollFillsTheNewBottomRowInTheCurrentColours) {
  MoveCursor(1, 2);
  WriteText("second");
  SetBackground(1);
  SetForeground(14);
  MoveCursor(1, 25);
  NewLine();
  EXPECT_EQ(RowText(screen(), 1).substr(0, 6), "second");
  EXPECT_EQ(BackgroundAt(screen(), 1, 25), 1);
  EXPECT_EQ(ForegroundAt(screen(), 80, 25), 14);
  EXPECT_EQ(RowText(screen(), 25), std::string(80, ' '));
}

TEST_F(ConsoleTest, ColoursAndCursorRules) {
  MoveCursor(5, 6);
  // A move with either coordinate out of range is dropped whole: the valid row 3 is not taken
  // either, and the cursor stays at 5, 6.
  MoveCursor(0, 3);
  MoveCursor(81, 3);
  MoveCursor(3, 26);
  EXPECT_EQ(screen().column, 5);
  EXPECT_EQ(screen().row, 6);

  SetBackground(4);
  SetForeground(15);
  EXPECT_EQ(screen().attribute, 0x4F);
  SetBackground(2);  // foreground kept
  EXPECT_EQ(screen().attribute, 0x2F);
  ClearScreen();
  EXPECT_EQ(screen().column, 1);
  EXPECT_EQ(screen().row, 1);
  EXPECT_EQ(BackgroundAt(screen(), 80, 25), 2);
  EXPECT_EQ(ForegroundAt(screen(), 80, 25), 15);
}

TEST_F(ConsoleTest, ExtendedKeysGiveZeroThenTheirScanCode) {
  front.Type('a');
  // One extended key takes two GetKey calls, so three queued keys make four reads; the fifth
  // throws, which shows that nothing was left over.
  front.TypeScan(kScanDown);
  front.Type(13);
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(GetKey(), kScanDown);
  EXPECT_EQ(GetKey(), 13);
  EXPECT_THROW(GetKey(), ScriptExhausted);
}

TEST_F(ConsoleTest, KeysTypedDuringAPauseWaitForGetKey) {
  front.Type(KeyEvent{'x', 0}, 50);
  front.Type(KeyEvent{'y', 0}, 90);
  WaitMs(100);
  EXPECT_EQ(front.NowMs(), 100);
  EXPECT_EQ(PendingKeys(), 2u);
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(GetKey(), 'y');
}

TEST_F(ConsoleTest, WaitsPresentTheModelFirst) {
  MoveCursor(1, 1);
  WriteText("shown");
  WaitMs(10);
  ASSERT_FALSE(front.frames.empty());
  EXPECT_EQ(RowText(front.frames.back().screen, 1).substr(0, 5), "shown");
  const int presents = front.presents;
  WaitMs(0);  // returns at once
  EXPECT_EQ(front.presents, presents);
  front.Type('k');
  WriteText("!");
  GetKey();
  EXPECT_EQ(RowText(front.frames.back().screen, 1).substr(0, 6), "shown!");
}

// Each EXPECT_EXIT body runs in a child process, as it ends the process. The patterns are anchored
// at both ends, so a stray "not reached" would fail the match.
TEST_F(ConsoleTest, CtrlBreakEndsWithCaretCAndCode255AtTheNextOutput) {
  // The line goes to standard output; the child sends it to stderr, where
  // the death test can read it.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        front.Type(KeyEvent{3, 0}, 5);
        front.Type(KeyEvent{'z', 0}, 6);
        WaitMs(10);  // typed here, noticed at the next output
        std::fputs("still running\n", stderr);
        WriteChar('a');
        std::fputs("not reached\n", stderr);
      },
      ::testing::ExitedWithCode(255), "^still running\n\\^C\n$");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        front.Type(KeyEvent{3, 0});
        GetKey();
      },
      ::testing::ExitedWithCode(255), "^\\^C\n$");
}

}  // namespace
