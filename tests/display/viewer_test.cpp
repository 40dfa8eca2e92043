#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "palette.h"
#include "scripted.h"
#include "temp_dir.h"
#include "viewer.h"

namespace {

// Line n of a numbered file: "L<n>" padded with dots to 8 characters.
std::string Label(long n) {
  std::string line = "L" + std::to_string(n);
  line.resize(8, '.');
  return line;
}

// Lines "L1......", "L2......", ...: every row shows exactly one line.
std::string NumberedLines(long count) {
  std::string text;
  for (long i = 1; i <= count; ++i) text += Label(i) + "\r\n";
  return text;
}

std::string Shown(const ScreenState &s, int row) { return RowText(s, row).substr(0, 8); }

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override { StartConsole(&front); }

  // Views the file; each key arrives a second after the one before, so the
  // screen at every key wait is recorded. Returns those screens.
  std::vector<ScreenState> View(const std::string &bytes, const std::vector<KeyEvent> &keys) {
    WriteBytes("page", bytes);
    std::int64_t at = 2000;  // after the entry fades
    for (KeyEvent key : keys) {
      front.Type(key, at);
      at += 1000;
    }
    front.Type(KeyEvent{27, 0}, at);
    ViewFile("page");
    return front.screens_at_key_waits;
  }

  TempDir dir;
  ScriptedFrontend front;
};

const KeyEvent kDown{0, kScanDown}, kUp{0, kScanUp}, kLeft{0, kScanLeft}, kRight{0, kScanRight},
    kPgDn{0, kScanPgDn}, kPgUp{0, kScanPgUp}, kEnd{0, kScanEnd}, kHome{0, kScanHome};

TEST_F(ViewerTest, FirstLineOnViewAfterOneKeyPressedOnEntry) {
  struct Row {
    long line_count;
    int entry, down, pgdn, pgup, end, home;
  } table[] = {
      {10, 1, 1, 1, 2, 1, 1},
      {24, 1, 1, 1, 2, 1, 1},
      {25, 1, 2, 2, 2, 2, 2},
      {100, 1, 2, 25, 2, 77, 2},
  };
  for (const Row &r : table) {
    const std::pair<KeyEvent, int> keys[] = {{kDown, r.down}, {kPgDn, r.pgdn}, {kPgUp, r.pgup},
                                             {kEnd, r.end},   {kHome, r.home}};
    for (auto [key, first] : keys) {
      SCOPED_TRACE("lines " + std::to_string(r.line_count) + ", scan " + std::to_string(key.scan));
      StartConsole(&front);
      front = ScriptedFrontend{};
      auto screens = View(NumberedLines(r.line_count), {key});
      ASSERT_EQ(screens.size(), 2u);
      EXPECT_EQ(Shown(screens[0], 1), Label(r.entry));
      EXPECT_EQ(Shown(screens[1], 1), Label(first));
    }
  }
}

TEST_F(ViewerTest, KeysWalkTheWindowOverNumberedLines) {
  // A file of numbered lines, the keys pressed one after the other, and the
  // line on row 1 on entry and after each key. More rows: {after key k, row,
  // line on it}, 0 for a blank row.
  struct Walk {
    const char *name;
    long lines;
    std::vector<KeyEvent> keys;
    std::vector<long> first;
    std::vector<std::array<long, 3>> rows = {};
  };
  const std::vector<Walk> walks = {
      // Rows are not cleared: PgUp on 10 lines moves to line 2, and row 10
      // still shows line 10 because its new slot is empty.
      {"a short file keeps rows it no longer fills",
       10,
       {kPgUp, kUp, kDown, kRight, kPgDn},
       {1, 2, 1, 1, 1, 1},
       {{1, 9, 10}, {1, 10, 10}, {1, 11, 0}}},
      {"25 lines: Home shows line 2, Up brings line 1",
       25,
       {kHome, kUp, kRight, kLeft, kEnd, kDown},
       {1, 2, 1, 2, 1, 2, 2},
       {{1, 24, 25}}},
      // PgUp stops at offset 1; on the last page PgDn changes nothing but
      // still draws.
      {"page keys clamp at both ends",
       100,
       {kPgDn, kPgDn, kPgDn, kPgDn, kPgUp, kPgUp, kPgUp, kPgUp},
       {1, 25, 49, 73, 77, 53, 29, 5, 2},
       {{4, 24, 100}}},
      {"a hundred thousand lines page to the end",
       100000,
       {kEnd, kUp, kPgDn, kHome, kPgUp},
       {1, 99977, 99976, 99977, 2, 2},
       {{1, 24, 100000}, {3, 24, 100000}}},
  };
  for (const Walk &w : walks) {
    SCOPED_TRACE(w.name);
    front = ScriptedFrontend{};
    StartConsole(&front);
    const auto screens = View(NumberedLines(w.lines), w.keys);
    ASSERT_EQ(screens.size(), w.keys.size() + 1);
    ASSERT_EQ(w.first.size(), screens.size());
    for (std::size_t k = 0; k < screens.size(); ++k)
      EXPECT_EQ(Shown(screens[k], 1), Label(w.first[k])) << "after key " << k;
    for (const auto &[after, row, line] : w.rows)
      EXPECT_EQ(Shown(screens[static_cast<std::size_t>(after)], static_cast<int>(row)),
                line ? Label(line) : std::string(8, ' '))
          << "row " << row << " after key " << after;
  }
}

TEST_F(ViewerTest, QuitKeysAreMatchedOnTheFirstValueOnly) {
  for (std::uint8_t quit : {std::uint8_t{'Q'}, std::uint8_t{'q'}, std::uint8_t{13}, std::uint8_t{27}}) {
    SCOPED_TRACE(static_cast<int>(quit));
    front = ScriptedFrontend{};
    StartConsole(&front);
    WriteBytes("page", NumberedLines(50));
    front.Type(KeyEvent{0, 'Q'}, 2000);   // a scan code equal to "Q" is PgDn
    front.Type(KeyEvent{'x', 0}, 3000);   // ignored
    front.Type(KeyEvent{0, 0x3B}, 4000);  // F1: ignored
    front.Type(KeyEvent{quit, 0}, 5000);
    front.Type(KeyEvent{'!', 0}, 6000);   // left for whoever reads next
    ViewFile("page");
    EXPECT_EQ(front.KeysLeft(), 1u);
    EXPECT_EQ(Shown(front.screens_at_key_waits.back(), 1), "L25.....");
  }
}

TEST_F(ViewerTest, EntersAndLeavesBehindFadesAndLeavesTheCursorOnRow25) {
  SavePalette();
  const DacEntry grey = ReadDac(7);
  auto screens = View("@X0Ahello\r\n", {});
  // While waiting for a key the page is at full brightness, cursor in column 1 of row 25.
  EXPECT_EQ(screens[0].dac[7], grey);
  EXPECT_EQ(screens[0].column, 1);
  EXPECT_EQ(screens[0].row, 25);
  // 64 steps out, 64 in, 64 out again, 10 ms each.
  EXPECT_EQ(front.NowMs(), 2000 + 64 * 10);
  // It returns dark and cleared.
  EXPECT_EQ(ReadDac(7), (DacEntry{0, 0, 0}));
  EXPECT_EQ(RowText(Screen(), 1), std::string(80, ' '));
}

TEST_F(ViewerTest, FirstRowDrawnBlackWhileDarkThenGreyAfterTheFadeIn) {
  // The menu leaves foreground 0 current before a page is opened.
  SetForeground(0);
  WriteBytes("page", "plain start@X0Bcoloured\r\n");
  front.Type(KeyEvent{27, 0}, 5000);
  ViewFile("page");
  bool saw_black = false;
  for (const Frame &f : front.frames)
    if (f.screen.cells[0][0].glyph == 'p' && ForegroundAt(f.screen, 1, 1) == 0) saw_black = true;
  EXPECT_TRUE(saw_black);
  const ScreenState &waiting = front.screens_at_key_waits.at(0);
  EXPECT_EQ(ForegroundAt(waiting, 1, 1), 7);
  EXPECT_EQ(ForegroundAt(waiting, 12, 1), 11);
}

TEST_F(ViewerTest, EmptyFileShowsAnEmptyPage) {
  auto screens = View("", {kDown, kEnd, kHome, kPgUp});
  for (const ScreenState &s : screens)
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(RowText(s, row), std::string(80, ' '));
}

TEST_F(ViewerTest, LongLinesAreCutAndCountAsOne) {
  std::string text = std::string(300, 'x') + "\r\n" + "second\r\n";
  auto screens = View(text, {});
  // 255 characters fill rows 1 to 3 and part of 4, where the next line overwrites them.
  EXPECT_EQ(RowText(screens[0], 1), std::string(80, 'x'));
  EXPECT_EQ(RowText(screens[0], 2).substr(0, 6), "second");
  EXPECT_EQ(RowText(screens[0], 2).substr(6, 74), std::string(74, 'x'));
  EXPECT_EQ(RowText(screens[0], 4).substr(0, 16), std::string(15, 'x') + " ");
}

// Lines of every length and ending the rules know, around the line marks.
TEST_F(ViewerTest, ARefillFromALineMarkShowsWhatReadingFromTheStartShows) {
  std::string text;
  for (int n = 1; n <= 300; ++n) {
    std::string line = Label(n);
    if (n % 7 == 0) line += std::string(300, 'x');  // cut at 255
    if (n % 11 == 0) line += "\nlf";             // a lone LF stays in the line
    text += line + (n % 13 == 0 ? "\r" : "\r\n");
  }
  WriteBytes("page", text);
  Viewer v;
  v.path = "page";
  CountLines(v);
  ASSERT_EQ(v.line_count, 300);
  for (std::int64_t offset : {-14, 0, 1, 63, 64, 65, 127, 128, 129, 200, 276}) {
    v.offset = offset;
    FillPage(v);
    TextFile plain;
    OpenForReading(plain, "page");
    for (std::int64_t i = 0; i < offset; ++i) ReadLine(plain);
    for (int row = 0; row < kPageRows; ++row) EXPECT_EQ(v.slots[row], ReadLine(plain)) << offset << " row " << row;
    Close(plain);
  }
  Close(v.file);
}

}  // namespace

// The PgDn rule as the tools page by it: a page on, never past the last full
// page, and nowhere once the last line is on view.
TEST(PageDownOffset, StopsAtTheLastFullPage) {
  struct Case {
    std::int64_t offset, lines, expected;
  } cases[] = {{0, 0, 0}, {0, 24, 0}, {0, 25, 1}, {0, 48, 24}, {0, 49, 24}, {1, 49, 25}, {24, 49, 25}, {25, 49, 25}};
  for (const Case &c : cases) EXPECT_EQ(PageDownOffset(c.offset, c.lines), c.expected) << c.offset << " of " << c.lines;
}
