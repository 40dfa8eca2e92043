#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data_files.h"
#include "menu.h"
#include "scripted.h"
#include "sections.h"
#include "temp_dir.h"
#include "test_magazine.h"

namespace {

const KeyEvent kDown{0, 0x50}, kUp{0, 0x48}, kPgDn{0, 0x51}, kAltF10{0, 0x71};
const KeyEvent kEnter{13, 0}, kEsc{27, 0};
KeyEvent Char(char c) { return KeyEvent{static_cast<std::uint8_t>(c), 0}; }

// Item numbers on rows 8 to 16 of a menu screen, read back from the titles.
std::vector<int> ItemsOnView(const ScreenState &s) {
  std::vector<int> items;
  for (int row = 8; row <= 16; ++row) {
    const std::string title = RowText(s, row).substr(44, 31);
    int found = 0;
    for (int item = 1; item <= kMenuItems; ++item)
      if (MenuTitle(item) == title) found = item;
    items.push_back(found);
  }
  return items;
}

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(kDataFileName, TestMagazine());
    StartConsole(&front);
  }
  // Runs the reader: Esc leaves the cover, then the menu keys, then (once
  // the menu has quit) Esc leaves the credits. Keys arrive five seconds
  // apart, long after every fade.
  int Run(const std::vector<KeyEvent> &menu_keys, bool leave_credits = true) {
    std::int64_t at = 5000;
    auto type = [&](KeyEvent key) {
      front.Type(key, at);
      at += 5000;
    };
    type(kEsc);
    for (KeyEvent key : menu_keys) type(key);
    if (leave_credits) type(kEsc);
    return RunReader();
  }
  const std::vector<ScreenState> &Waits() { return front.screens_at_key_waits; }
  TempDir dir;
  ScriptedFrontend front;
};

TEST(MenuTitles, AreCentredInTheirColumns) {
  // The blanks that centre a title are drawn with it; an odd one goes after
  // the text. A title typed one blank off shows one column off.
  for (int item = 1; item <= kMenuItems; ++item) {
    const std::string_view title = MenuTitle(item);
    SCOPED_TRACE("item " + std::to_string(item) + " \"" + std::string(title) + "\"");
    const std::size_t first = title.find_first_not_of(' ');
    ASSERT_NE(first, std::string_view::npos);
    const std::size_t before = first, after = title.size() - 1 - title.find_last_not_of(' ');
    EXPECT_TRUE(after == before || after == before + 1) << before << " / " << after;
    EXPECT_EQ(title.find('@'), std::string_view::npos) << "titles are drawn as text, not marked up";
  }
}

TEST(MenuRing, EntryFiveIsAlwaysTheSelectedItem) {
  MenuState menu;
  ResetMenu(menu);
  for (int step = 0; step < 40; ++step) {
    if (step % 7 < 4)
      NextItem(menu);
    else
      PreviousItem(menu);
    for (int k = 1; k <= kMenuItems; ++k)
      EXPECT_EQ(menu.display[k], MenuTitle((menu.selected - 5 + k - 1 + 26) % 13 + 1)) << step;
    EXPECT_EQ(menu.shadow, menu.display);
  }
  MenuState fresh;
  ResetMenu(fresh);
  for (int i = 0; i < 13; ++i) PreviousItem(fresh);
  MenuState start;
  ResetMenu(start);
  EXPECT_EQ(fresh.display, start.display);
  EXPECT_EQ(fresh.selected, 5);
}

TEST_F(ReaderTest, FirstMenuAndItsColours) {
  EXPECT_EQ(Run({kEsc}), 0);
  ASSERT_EQ(Waits().size(), 3u);  // cover, menu, credits
  EXPECT_EQ(RowText(Waits()[0], 1).rfind("page " + std::string(kCoverMarker) + " ", 0), 0u);
  const ScreenState &menu = Waits()[1];
  EXPECT_EQ(ItemsOnView(menu), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  const int foreground[] = {2, 10, 15, 15, 0, 15, 15, 10, 2};
  for (int row = 8; row <= 16; ++row) {
    SCOPED_TRACE(row);
    for (int column : {45, 60, 75}) {
      EXPECT_EQ(ForegroundAt(menu, column, row), foreground[row - 8]);
      EXPECT_EQ(BackgroundAt(menu, column, row), row == 12 ? 2 : 0);
    }
  }
  // The painted background, and the parked cursor on a black block.
  EXPECT_EQ(RowText(menu, 2).substr(0, 10), " menu art ");
  EXPECT_EQ(menu.cells[0][0].glyph, 219);
  EXPECT_EQ(ForegroundAt(menu, 1, 1), 0);
  EXPECT_EQ(menu.column, 1);
  EXPECT_EQ(menu.row, 1);
  EXPECT_EQ(RowText(Waits()[2], 1).rfind("page " + std::string(kCreditsMarker) + " ", 0), 0u);
}

TEST_F(ReaderTest, TheRingTurnsWithDownAndUp) {
  std::vector<KeyEvent> keys(9, kDown);
  keys.push_back(kUp);
  for (int i = 0; i < 10; ++i) keys.push_back(kUp);
  keys.push_back(kEsc);
  EXPECT_EQ(Run(keys), 0);
  // Waits: cover, menu, then for each key one wait for its 0 and none for the
  // scan code that follows at once.
  const std::vector<ScreenState> &w = Waits();
  auto menu_after = [&](int keys_pressed) { return ItemsOnView(w[1 + keys_pressed]); };
  EXPECT_EQ(menu_after(8), (std::vector<int>{9, 10, 11, 12, 13, 1, 2, 3, 4}));
  EXPECT_EQ(menu_after(9), (std::vector<int>{10, 11, 12, 13, 1, 2, 3, 4, 5}));
  EXPECT_EQ(menu_after(10), (std::vector<int>{9, 10, 11, 12, 13, 1, 2, 3, 4}));
  // Ten Ups from item 13: item 3; after Up from item 1 came item 13.
  EXPECT_EQ(menu_after(14), (std::vector<int>{5, 6, 7, 8, 9, 10, 11, 12, 13}));
  EXPECT_EQ(menu_after(15), (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(menu_after(20), (std::vector<int>{12, 13, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(ReaderTest, LettersPAndHTurnTheRingButLowerCaseDoesNothing) {
  EXPECT_EQ(Run({Char('P'), Char('p'), Char('h'), Char('H'), Char('H'), kEsc}), 0);
  const std::vector<ScreenState> &w = Waits();
  EXPECT_EQ(ItemsOnView(w[2])[4], 6);
  EXPECT_EQ(ItemsOnView(w[3])[4], 6);
  EXPECT_EQ(ItemsOnView(w[4])[4], 6);
  EXPECT_EQ(ItemsOnView(w[5])[4], 5);
  EXPECT_EQ(ItemsOnView(w[6])[4], 4);
}

TEST_F(ReaderTest, EveryQuitKeyLeadsToTheCreditsAndExitCodeZero) {
  const std::vector<std::vector<KeyEvent>> quits = {
      {kEsc}, {Char('Q')}, {Char('q')}, {kPgDn}, {kAltF10}, {kUp, kEnter}};
  for (const auto &keys : quits) {
    SCOPED_TRACE(keys.size() == 1 ? keys[0].character + keys[0].scan : -1);
    front = ScriptedFrontend{};
    StartConsole(&front);
    EXPECT_EQ(Run(keys), 0);
    EXPECT_EQ(RowText(Waits().back(), 1).rfind("page " + std::string(kCreditsMarker) + " ", 0), 0u);
    EXPECT_EQ(front.KeysLeft(), 0u);
    // The exit sequence: scratch file gone, palette back, cursor in column 1
    // of row 20 in light grey on black.
    EXPECT_FALSE(std::filesystem::exists(kScratchFileName));
    EXPECT_EQ(ReadDac(7), (DacEntry{42, 42, 42}));
    EXPECT_EQ(Screen().column, 1);
    EXPECT_EQ(Screen().row, 20);
    EXPECT_EQ(Screen().attribute, 0x07);
    EXPECT_EQ(RowText(Screen(), 16).substr(0, 2), "\xdb ");
  }
}

TEST_F(ReaderTest, AnUnknownKeyRedrawsTheTitlesWithoutPaintingOrFading) {
  EXPECT_EQ(Run({Char(' '), kDown, kEsc}), 0);
  const std::vector<ScreenState> &w = Waits();
  // The space and the 0 of Down each give one more pass and no fade: the
  // DAC stays at full brightness from the first menu wait on.
  const std::int64_t menu_at = 5000 + 1280 + 640;  // cover out, menu in
  int dark_frames_between = 0;
  for (const Frame &f : front.frames)
    if (f.at_ms > menu_at && f.at_ms < 15000 && f.screen.dac[7] != DacEntry{42, 42, 42}) ++dark_frames_between;
  EXPECT_EQ(dark_frames_between, 0);
  EXPECT_EQ(ItemsOnView(w[2]), ItemsOnView(w[1]));
  EXPECT_EQ(ItemsOnView(w[3])[4], 6);
}

TEST_F(ReaderTest, AnArticleReturnsToTheSameItemRepaintedWhileDark) {
  EXPECT_EQ(Run({kDown, kDown, kEnter, kEsc, kEsc}), 0);
  const std::vector<ScreenState> &w = Waits();
  // Waits: cover, menu, Down, Down, article, menu again, credits.
  ASSERT_EQ(w.size(), 7u);
  EXPECT_EQ(RowText(w[4], 1).rfind("page " + std::string(MenuMarker(7)) + " ", 0), 0u);
  EXPECT_EQ(RowText(w[4], 24).substr(0, 8), "body 24 ");
  EXPECT_EQ(ItemsOnView(w[5]), ItemsOnView(w[3]));
  EXPECT_EQ(ItemsOnView(w[5])[4], 7);
  EXPECT_EQ(RowText(w[5], 2).substr(0, 10), " menu art ");
  // The menu was painted black: a frame showing its titles with the DAC dark.
  bool painted_dark = false;
  for (const Frame &f : front.frames)
    if (f.at_ms > 25000 && ItemsOnView(f.screen)[4] == 7 && f.screen.dac[15 + 48] == DacEntry{0, 0, 0})
      painted_dark = true;
  EXPECT_TRUE(painted_dark);
}

TEST_F(ReaderTest, EnterOnEveryArticleShowsItsSection) {
  std::vector<KeyEvent> keys;
  for (int i = 0; i < 13; ++i) {
    keys.push_back(kEnter);
    keys.push_back(kEsc);
    keys.push_back(kDown);
  }
  // Item 4 is QUIT: the walk stops there, after items 5 to 13 and 1 to 3.
  keys.resize(12 * 3);
  keys.push_back(kEnter);
  EXPECT_EQ(Run(keys), 0);
  std::vector<std::string> pages;
  for (const ScreenState &s : Waits()) {
    std::string top = RowText(s, 1);
    if (top.rfind("page ", 0) == 0) pages.push_back(top.substr(5, top.find(' ', 5) - 5));
  }
  std::vector<std::string> expected = {std::string(kCoverMarker)};
  for (int item : {5, 6, 7, 8, 9, 10, 11, 12, 13, 1, 2, 3}) expected.emplace_back(MenuMarker(item));
  expected.emplace_back(kCreditsMarker);
  EXPECT_EQ(pages, expected);
}

TEST_F(ReaderTest, AMissingDataFileEndsWithReport002AndSaysSoInWords) {
  std::filesystem::remove(kDataFileName);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        std::string why;
        UseDataFile({kDataFileName, true}, why);
        Run({});
      },
      ::testing::ExitedWithCode(2),
      "^Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n"
      "tavrin: tavrin\\.dat: No such file or directory\n$");
}

TEST_F(ReaderTest, AnUnreadableDataFileIsNamedWithTheSystemsReason) {
  // A directory opens for reading and fails at the first read.
  std::filesystem::remove(kDataFileName);
  std::filesystem::create_directories("issues/seven.dat");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        std::string why;
        UseDataFile({"issues/seven.dat", false}, why);
        Run({});
      },
      ::testing::ExitedWithCode(5),
      "^Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n"
      "tavrin: issues/seven\\.dat: Is a directory\n$");
}

// A scratch file that cannot be made is reported as ever, and no more: the
// data file is fine.
TEST_F(ReaderTest, AScratchFileThatCannotBeMadeGetsTheReportAlone) {
  std::filesystem::create_directory(kScratchFileName);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        std::string why;
        UseDataFile({kDataFileName, true}, why);
        Run({});
      },
      ::testing::ExitedWithCode(5), "^Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$");
}

// Started on a data file elsewhere, the reader reads it there and keeps its
// scratch file where it was told: the current directory stays as it was.
TEST_F(ReaderTest, DataAndScratchFilesElsewhereLeaveTheCurrentDirectoryAlone) {
  std::filesystem::create_directories("issue");
  std::filesystem::create_directories("private");
  std::filesystem::rename(kDataFileName, "issue/seven.dat");
  std::filesystem::create_directories("here");
  std::filesystem::current_path("here");
  SetSectionFiles("../issue/seven.dat", "../private/scratch");
  EXPECT_EQ(Run({kDown, kEnter, kEsc, kEsc}), 0);
  SetSectionFiles(kDataFileName, kScratchFileName);
  std::vector<std::string> pages;
  for (const ScreenState &s : Waits()) {
    const std::string top = RowText(s, 1);
    if (top.rfind("page ", 0) == 0) pages.push_back(top.substr(5, top.find(' ', 5) - 5));
  }
  EXPECT_EQ(pages, (std::vector<std::string>{"=Cover=", "=ke-bbs=", "=Credits="}));
  EXPECT_TRUE(std::filesystem::is_empty("."));
  EXPECT_TRUE(std::filesystem::is_empty("../private")) << "the exit sequence deletes the scratch file";
  std::filesystem::current_path("..");
}

}  // namespace
