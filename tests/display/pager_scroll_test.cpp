// The pager's frames as a terminal receives them: after every key of a long
// walk through varied text, what libvterm shows from the renderer's running
// output equals what it shows from a full redraw of the same screen, and a
// move by one line reaches the terminal as a scroll and the row that came in.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "cp437.h"
#include "scripted.h"
#include "temp_dir.h"
#include "terminal_render.h"
#include "viewer.h"
#include "vterm_screen.h"

namespace {

// Lines as pages have them: prose padded to 79 columns, short lines left
// unpadded (so old tails stay visible), colour codes, and now and then a line
// of 80 columns, which on the pager's last row scrolls the whole screen.
std::string VariedText(int lines, std::uint32_t seed) {
  std::mt19937 random(seed);
  const char *words[] = {"the", "cold", "tapes", "of", "northern", "towns", "@X0Eyellow@X07", "and", "a",
                         "lighthouse", "keeper", "@X1Fwhite on blue@X07", "reverb", "silence", "stone"};
  std::string text;
  for (int n = 0; n < lines; ++n) {
    std::string line;
    const int kind = static_cast<int>(random() % 10);
    const std::size_t width = kind == 0 ? 80 : kind < 3 ? random() % 30 : 40 + random() % 39;
    while (line.size() < width) line += std::string(words[random() % std::size(words)]) + " ";
    line.resize(width);
    if (kind >= 3) line.resize(79, ' ');
    text += line + "\r\n";
  }
  return text;
}

// Compares what the eye sees in two terminals of this size: each cell's
// glyph, and its colours where they show.
int CellsThatDiffer(const Vt &a, const Vt &b, int rows = kScreenRows, int columns = kScreenColumns) {
  int wrong = 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const VTermScreenCell x = a.CellAt(r, c), y = b.CellAt(r, c);
      const char32_t gx = a.Glyph(r, c), gy = b.Glyph(r, c);
      const bool underline = x.attrs.underline != 0;
      const bool fg_shows = underline || (gx != U' ' && gx != U'\u00A0');
      const bool bg_shows = gx != U'\u2588';
      if (gx != gy || underline != (y.attrs.underline != 0) || (fg_shows && a.Fg(r, c) != b.Fg(r, c)) ||
          (bg_shows && a.Bg(r, c) != b.Bg(r, c)))
        ++wrong;
    }
  }
  return wrong;
}

const std::regex kScrollRegion("\x1b\\[[0-9]+;[0-9]+r");

// A terminal the walk is drawn on: its colours, its size (the screen centred
// in a larger one, with the margin around), and its locale's character set.
struct ScrollCase {
  const char *name;
  TerminalColours colours;
  int rows = kScreenRows, columns = kScreenColumns;
  bool utf8 = true;
};

void PrintTo(const ScrollCase &c, std::ostream *os) { *os << c.name; }

TerminalCaps CapsOf(const ScrollCase &c) {
  if (c.utf8) return CapabilitiesWithColours(c.colours);
  // xterm's own entry outside UTF-8: 7-bit text and its line-drawing set.
  TerminalSurroundings where;
  where.term = c.colours == TerminalColours::k16 ? "xterm" : "xterm-256color";
  where.utf8 = false;
  where.codeset = "ANSI_X3.4-1968";
  TerminalCaps caps = DecideCapabilities(ReadTerminfo(where.term.c_str()), where);
  return caps;
}

TerminalRenderer RendererFor(const ScrollCase &c) {
  TerminalRenderer renderer(CapsOf(c));
  renderer.Place(c.columns, c.rows);
  return renderer;
}

class PagerScroll : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(PagerScroll, EveryFrameOfALongWalkEqualsAFullRedraw) {
  TempDir dir;
  WriteBytes("page", VariedText(400, 7));
  ScriptedFrontend front;
  front.frame_limit = 1000000;
  StartConsole(&front);
  // Mostly single lines, with pages and the ends among them.
  const std::uint8_t moves[] = {kScanDown, kScanDown, kScanDown, kScanUp,   kScanUp,   kScanRight,
                                kScanLeft, kScanDown, kScanPgDn, kScanPgUp, kScanHome, kScanEnd};
  std::mt19937 random(11);
  std::int64_t at = 2000;  // after the entry fades
  const int kKeys = 600;
  for (int i = 0; i < kKeys; ++i, at += 50) front.Type(KeyEvent{0, moves[random() % std::size(moves)]}, at);
  front.Type(KeyEvent{27, 0}, at);
  ViewFile("page");
  ASSERT_GT(front.frames.size(), static_cast<std::size_t>(kKeys / 2));

  const ScrollCase &c = GetParam();
  TerminalRenderer running = RendererFor(c);
  Vt terminal(c.rows, c.columns, c.utf8);
  int scrolls = 0;
  for (std::size_t i = 0; i < front.frames.size(); ++i) {
    const ScreenState &screen = front.frames[i].screen;
    std::string out;
    running.Render(screen, out);
    terminal.Feed(out);
    scrolls += static_cast<int>(std::distance(std::sregex_iterator(out.begin(), out.end(), kScrollRegion),
                                              std::sregex_iterator()));
    TerminalRenderer fresh = RendererFor(c);
    Vt redrawn(c.rows, c.columns, c.utf8);
    std::string whole;
    fresh.Render(screen, whole);
    redrawn.Feed(whole);
    ASSERT_EQ(CellsThatDiffer(terminal, redrawn, c.rows, c.columns), 0)
        << "frame " << i << " of " << front.frames.size();
  }
  EXPECT_GT(scrolls, kKeys / 4) << "the single-line moves scroll";
}

const ScrollCase kScrollCases[] = {
    {"TrueColour", TerminalColours::kTrueColour},
    {"Colours256", TerminalColours::k256},
    {"Palette", TerminalColours::kPalette},
    // The scroll region and the row that came in where the screen sits in a
    // margin, whose cells in that row the terminal filled as it does.
    {"Colours256InAMargin", TerminalColours::k256, 31, 101},
    {"PaletteInAMargin", TerminalColours::kPalette, 30, 100},
    // 7-bit text and the line-drawing set, in and out of a margin.
    {"SevenBit16Colours", TerminalColours::k16, kScreenRows, kScreenColumns, false},
    {"SevenBit256InAMargin", TerminalColours::k256, 28, 87, false},
};

INSTANTIATE_TEST_SUITE_P(Terminals, PagerScroll, ::testing::ValuesIn(kScrollCases),
                         [](const ::testing::TestParamInfo<ScrollCase> &info) { return info.param.name; });

// One line down on padded prose: the scroll, then the one row that came in.
TEST(PagerScrollBytes, ALineDownSendsTheScrollAndTheNewRowOnly) {
  TempDir dir;
  std::string text;
  for (int n = 1; n <= 60; ++n) {
    std::string line = "line " + std::to_string(n) + " of a page of prose, padded as the magazine pads it";
    line.resize(79, ' ');
    text += line + "\r\n";
  }
  WriteBytes("page", text);
  for (TerminalColours depth : {TerminalColours::kTrueColour, TerminalColours::k256, TerminalColours::kPalette}) {
    ScriptedFrontend front;
    StartConsole(&front);
    front.Type(KeyEvent{0, kScanDown}, 2000);
    front.Type(KeyEvent{0, kScanUp}, 3000);
    front.Type(KeyEvent{27, 0}, 4000);
    ViewFile("page");
    const auto &screens = front.screens_at_key_waits;
    ASSERT_GE(screens.size(), 3u);
    TerminalRenderer renderer(depth);
    std::string out;
    renderer.Render(screens[0], out);
    for (const auto &[index, foot, move] : {std::tuple{1, "\x1b[1;24r\x1b[24;1H\n\x1b[r", 24},
                                            std::tuple{2, "\x1b[1;24r\x1b[1;1H\x1bM\x1b[r", 1}}) {
      out.clear();
      renderer.Render(screens[static_cast<std::size_t>(index)], out);
      SCOPED_TRACE(out);
      ASSERT_EQ(out.find(foot), 0u);
      const std::string rest = out.substr(std::string(foot).size());
      // One cursor move, to the row that came in, and its 79 glyphs and a blank.
      std::smatch m;
      ASSERT_TRUE(std::regex_search(rest, m, std::regex("\x1b\\[([0-9]+);1H")));
      EXPECT_EQ(std::stoi(m[1]), move);
      EXPECT_EQ(std::regex_search(m.suffix().str(), std::regex("\x1b\\[[0-9]+;[0-9]+H")), false);
      EXPECT_LT(rest.size(), 130u);
    }
  }
}

}  // namespace
