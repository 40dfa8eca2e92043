// The renderer's output played into libvterm, a real terminal emulator, and
// read back cell by cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cp437.h"
#include "dac_levels.h"
#include "frontend.h"
#include "terminal_modes.h"
#include "terminal_render.h"
#include "vterm_screen.h"

namespace {

Rgb ForegroundRgb(const ScreenState &s, const Cell &cell) {
  return DacToRgb(s.dac[DacIndexOfColour(cell.attribute & 0x0F)]);
}
Rgb BackgroundRgb(const ScreenState &s, const Cell &cell) {
  return DacToRgb(s.dac[DacIndexOfColour(cell.attribute >> 4 & 0x07)]);
}

// Every byte value as a glyph, in colours that change from cell to cell.
ScreenState MixedScreen() {
  ScreenState s;
  s.dac = StandardTextDac();
  std::uint32_t seed = 12345;
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      seed = seed * 1103515245 + 12345;
      const int n = r * kScreenColumns + c;
      // Runs of equal colours, as pages have, broken up now and then.
      const std::uint8_t attribute = (n / 7) % 3 == 0 ? 0x1E : static_cast<std::uint8_t>(seed >> 16 & 0x7F);
      s.cells[r][c] = Cell{static_cast<std::uint8_t>(n % 256), attribute};
    }
  }
  s.column = 40;
  s.row = 13;
  return s;
}

ScreenState PlainScreen(std::uint8_t glyph, std::uint8_t attribute) {
  ScreenState s;
  s.dac = StandardTextDac();
  for (auto &row : s.cells) row.fill(Cell{glyph, attribute});
  return s;
}

// What the eye can see of a cell: a blank, NUL or 0xFF shows no foreground
// (unless the cursor underlines it), a full block no background.
bool ForegroundShows(const Cell &cell, bool cursor) {
  return cursor || (cell.glyph != 0x00 && cell.glyph != 0x20 && cell.glyph != 0xFF);
}
bool BackgroundShows(const Cell &cell) { return cell.glyph != 0xDB; }

// Compares all 2000 cells as they look; reports the first few that differ.
void ExpectShows(const Vt &vt, const ScreenState &s, int left = 0, int top = 0) {
  int wrong = 0;
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      const Cell &cell = s.cells[r][c];
      const bool cursor = r + 1 == s.row && c + 1 == s.column;
      const int vr = top + r, vc = left + c;
      const bool ok = vt.Glyph(vr, vc) == Cp437ToUnicode(cell.glyph) && vt.CellAt(vr, vc).width == 1 &&
                      (!ForegroundShows(cell, cursor) || vt.Fg(vr, vc) == ForegroundRgb(s, cell)) &&
                      (!BackgroundShows(cell) || vt.Bg(vr, vc) == BackgroundRgb(s, cell)) &&
                      vt.Underlined(vr, vc) == cursor;
      if (!ok && ++wrong <= 5) {
        ADD_FAILURE() << "cell (" << c + 1 << ", " << r + 1 << ") byte " << int(cell.glyph) << " attribute "
                      << int(cell.attribute) << ": shows U+" << std::hex << std::uint32_t(vt.Glyph(vr, vc))
                      << " fg " << vt.Fg(vr, vc) << " bg " << vt.Bg(vr, vc) << " underline "
                      << vt.Underlined(vr, vc) << "; wanted U+" << std::uint32_t(Cp437ToUnicode(cell.glyph))
                      << " fg " << ForegroundRgb(s, cell) << " bg " << BackgroundRgb(s, cell) << " underline "
                      << cursor;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "cells that differ from the model";
}

std::string Render(TerminalRenderer &renderer, const ScreenState &s) {
  std::string out;
  renderer.Render(s, out);
  return out;
}

// The rows (1-based, on the terminal) of every absolute cursor move.
std::vector<int> MovedRows(const std::string &out) {
  std::vector<int> rows;
  static const std::regex cup("\x1b\\[([0-9]+);([0-9]+)H");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), cup); it != std::sregex_iterator(); ++it)
    rows.push_back(std::stoi((*it)[1]));
  return rows;
}

TEST(TerminalRenderer, AFrameOfMixedContentShowsEveryCell) {
  for (TerminalColours depth : {TerminalColours::kTrueColour, TerminalColours::k256}) {
    SCOPED_TRACE(depth == TerminalColours::kTrueColour ? "truecolour" : "256 colours");
    const ScreenState s = MixedScreen();
    TerminalRenderer renderer(depth);
    Vt vt(kScreenRows, kScreenColumns);
    vt.Feed(Render(renderer, s));
    if (depth == TerminalColours::kTrueColour) {
      ExpectShows(vt, s);
    } else {
      // The glyphs are exact; the colours are the nearest palette entries.
      for (int r = 0; r < kScreenRows; ++r) {
        for (int c = 0; c < kScreenColumns; ++c) {
          const Cell &cell = s.cells[r][c];
          ASSERT_EQ(vt.Glyph(r, c), Cp437ToUnicode(cell.glyph)) << c + 1 << "," << r + 1;
          const VTermScreenCell vc = vt.CellAt(r, c);
          const bool cursor = r + 1 == s.row && c + 1 == s.column;
          if (ForegroundShows(cell, cursor)) {
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&vc.fg));
            EXPECT_EQ(vc.fg.indexed.idx, Nearest256(ForegroundRgb(s, cell)));
          }
          if (BackgroundShows(cell)) {
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&vc.bg));
            EXPECT_EQ(vc.bg.indexed.idx, Nearest256(BackgroundRgb(s, cell)));
          }
        }
      }
    }
  }
}

TEST(TerminalRenderer, ControlBytesAndTheTopOfTheCodePageShowTheirGlyphs) {
  ScreenState s = PlainScreen(' ', 0x07);
  const std::uint8_t bytes[] = {0x00, 0x01, 0x07, 0x08, 0x0A, 0x0D, 0x1A, 0x1B, 0x1F, 0x7F, 0x9B, 0xDB, 0xE1, 0xFF};
  const char32_t glyphs[] = {U' ',      U'\u263A', U'\u2022', U'\u25D8', U'\u25D9', U'\u266A', U'\u2192',
                             U'\u2190', U'\u25BC', U'\u2302', U'\u00A2', U'\u2588', U'\u00DF', U'\u00A0'};
  for (std::size_t i = 0; i < std::size(bytes); ++i) s.cells[2][i] = Cell{bytes[i], 0x0F};
  TerminalRenderer renderer(TerminalColours::kTrueColour);
  Vt vt(kScreenRows, kScreenColumns);
  vt.Feed(Render(renderer, s));
  for (std::size_t i = 0; i < std::size(bytes); ++i)
    EXPECT_EQ(vt.Glyph(2, static_cast<int>(i)), glyphs[i]) << "byte " << int(bytes[i]);
  ExpectShows(vt, s);
}

TEST(TerminalRenderer, AnUnchangedFrameEmitsNothing) {
  const ScreenState s = MixedScreen();
  TerminalRenderer renderer(TerminalColours::kTrueColour);
  EXPECT_FALSE(Render(renderer, s).empty());
  EXPECT_EQ(Render(renderer, s), "");
  EXPECT_EQ(Render(renderer, s), "");

  // A change that does not show: the blink bit leaves both colours as they are.
  ScreenState blink = s;
  blink.cells[5][5].attribute |= 0x80;
  EXPECT_EQ(Render(renderer, blink), "");
}

// Frames that change in every way one after the other: rows that moved,
// rows that stayed, the cursor moving, the colours changing; each frame must
// show exactly what the model holds.
TEST(TerminalRenderer, ChangingFramesEachShowTheirModel) {
  for (TerminalColours depth : {TerminalColours::kTrueColour, TerminalColours::kPalette}) {
    TerminalRenderer renderer(depth);
    Vt vt(kScreenRows, kScreenColumns);
    ScreenState s = MixedScreen();
    std::uint32_t seed = 5;
    for (int frame = 0; frame < 200; ++frame) {
      seed = seed * 1103515245 + 12345;
      switch (seed >> 16 & 3) {
        case 0:  // the top rows move up by one, a new row comes in
          for (int r = 0; r + 1 < kScreenRows - 1; ++r) s.cells[r] = s.cells[r + 1];
          for (auto &cell : s.cells[kScreenRows - 2]) cell = Cell{static_cast<std::uint8_t>('a' + frame % 26), 0x1E};
          break;
        case 1:  // or down
          for (int r = kScreenRows - 2; r > 0; --r) s.cells[r] = s.cells[r - 1];
          s.cells[0].fill(Cell{static_cast<std::uint8_t>('A' + frame % 26), 0x4F});
          break;
        case 2:  // the cursor moves, a cell changes
          s.row = 1 + static_cast<int>(seed >> 8) % kScreenRows;
          s.column = 1 + static_cast<int>(seed >> 12) % kScreenColumns;
          s.cells[seed % kScreenRows][(seed >> 4) % kScreenColumns].glyph ^= 0x55;
          break;
        default:  // a colour changes
          s.dac[DacIndexOfColour(static_cast<int>(seed >> 20) % 16)].red ^= 0x15;
          break;
      }
      vt.Feed(Render(renderer, s));
      if (depth == TerminalColours::kTrueColour) {
        ExpectShows(vt, s);
      } else {
        for (int r = 0; r < kScreenRows; ++r)
          for (int c = 0; c < kScreenColumns; ++c)
            ASSERT_EQ(vt.Glyph(r, c), Cp437ToUnicode(s.cells[r][c].glyph)) << frame << ": " << c + 1 << "," << r + 1;
      }
      if (HasFailure()) return;
    }
  }
}

TEST(TerminalRenderer, OneChangedCellIsSentAlone) {
  ScreenState s = MixedScreen();
  TerminalRenderer renderer(TerminalColours::kTrueColour);
  Vt vt(kScreenRows, kScreenColumns);
  vt.Feed(Render(renderer, s));
  s.cells[9][30] = Cell{'#', 0x4E};
  const std::string out = Render(renderer, s);
  EXPECT_EQ(MovedRows(out), std::vector<int>{10});
  EXPECT_NE(out.find("\x1b[10;31H"), std::string::npos);
  EXPECT_LT(out.size(), 80u);
  vt.Feed(out);
  ExpectShows(vt, s);
}

// Only a terminal that said it knows synchronized output gets its markers,
// and every frame then closes what it opened.
TEST(TerminalRenderer, FramesAreSynchronizedUpdatesOnlyWhenAsked) {
  for (bool synchronized : {false, true}) {
    SCOPED_TRACE(synchronized ? "synchronized" : "plain");
    ScreenState s = MixedScreen();
    TerminalRenderer renderer(TerminalColours::kTrueColour);
    renderer.SetSynchronized(synchronized);
    std::string frames = Render(renderer, s);
    s.cells[3][3] = Cell{'#', 0x4E};
    frames += Render(renderer, s);
    frames += Render(renderer, s);  // unchanged: nothing, not an empty bracket
    std::string repaint;
    renderer.Repaint(repaint);
    frames += repaint;
    const std::regex markers("\x1b\\[\\?2026[hl]");
    std::string seen;
    for (auto it = std::sregex_iterator(frames.begin(), frames.end(), markers); it != std::sregex_iterator(); ++it)
      seen += it->str().back();
    EXPECT_EQ(seen, synchronized ? "hlhlhl" : "");
    if (synchronized) {
      EXPECT_EQ(frames.substr(0, 8), kBeginFrame);
      EXPECT_EQ(frames.substr(frames.size() - 8), kEndFrame);
    }
  }
}

TEST(TerminalRenderer, ADacChangeResendsTheCellsItColours) {
  ScreenState s = PlainScreen('x', 0x01);
  for (int r = 12; r < kScreenRows; ++r) s.cells[r].fill(Cell{'y', 0x02});
  TerminalRenderer renderer(TerminalColours::kTrueColour);
  Vt vt(kScreenRows, kScreenColumns);
  vt.Feed(Render(renderer, s));

  s.dac[DacIndexOfColour(2)] = DacEntry{10, 20, 30};
  std::string out = Render(renderer, s);
  std::vector<int> expected;
  for (int r = 13; r <= kScreenRows; ++r) expected.push_back(r);
  EXPECT_EQ(MovedRows(out), expected) << "only the rows in colour 2, one run each";
  vt.Feed(out);
  ExpectShows(vt, s);
  EXPECT_EQ(vt.Fg(20, 0), DacToRgb(DacEntry{10, 20, 30}));
  // Levels 11-15 and 48-52 are where rounding and repeating the top bits differ.
  EXPECT_EQ(DacToRgb(DacEntry{12, 50, 30}), Rgb{0x31CA79});  // round(v * 255 / 63)

  // The background of every cell goes through register 0.
  s.dac[0] = DacEntry{63, 0, 0};
  out = Render(renderer, s);
  EXPECT_EQ(MovedRows(out).size(), static_cast<std::size_t>(kScreenRows));
  vt.Feed(out);
  ExpectShows(vt, s);
}

TEST(TerminalRenderer, AColourNoPixelShowsIsNotResent) {
  // Blanks, NULs and 0xFF in light grey on black, a row of full blocks on
  // blue, the cursor on a blank: what a fade of the start-up screen meets.
  ScreenState s = PlainScreen(' ', 0x07);
  s.cells[1].fill(Cell{0x00, 0x07});
  s.cells[2].fill(Cell{0xFF, 0x07});
  s.cells[5].fill(Cell{0xDB, 0x1E});
  s.column = 10;
  s.row = 4;
  TerminalRenderer renderer(TerminalColours::kTrueColour);
  Vt vt(kScreenRows, kScreenColumns);
  vt.Feed(Render(renderer, s));

  s.dac[DacIndexOfColour(7)] = DacEntry{20, 20, 20};  // the blanks' foreground
  s.dac[DacIndexOfColour(1)] = DacEntry{0, 0, 20};    // the blocks' background
  std::string out = Render(renderer, s);
  EXPECT_EQ(MovedRows(out), std::vector<int>{4}) << "only the cursor's cell shows its foreground";
  vt.Feed(out);
  ExpectShows(vt, s);

  // What shows still changes: the blocks' own colour, and the blanks' background.
  s.dac[DacIndexOfColour(14)] = DacEntry{30, 30, 0};
  s.dac[0] = DacEntry{0, 10, 0};
  out = Render(renderer, s);
  EXPECT_EQ(MovedRows(out).size(), static_cast<std::size_t>(kScreenRows));
  vt.Feed(out);
  ExpectShows(vt, s);
  EXPECT_EQ(vt.Fg(5, 0), DacToRgb(DacEntry{30, 30, 0}));
  EXPECT_EQ(vt.Bg(0, 0), DacToRgb(DacEntry{0, 10, 0}));
}

// Walks the output: every ESC must open one of our own CSI sequences, no other
// control byte may appear, and the rest must be well-formed UTF-8.
std::u32string TextOutside(const std::string &out) {
  std::u32string text;
  for (std::size_t i = 0; i < out.size();) {
    const unsigned char b = out[i];
    if (b == 0x1B) {
      EXPECT_LT(i + 1, out.size());
      EXPECT_EQ(out[i + 1], '[') << "ESC that opens no CSI at " << i;
      std::size_t j = i + 2;
      while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';' || out[j] == '?')) ++j;
      EXPECT_LT(j, out.size());
      EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(out[j]))) << "odd CSI at " << i;
      i = j + 1;
      continue;
    }
    EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "control byte " << int(b) << " at " << i;
    int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    EXPECT_FALSE(b >= 0x80 && b < 0xC2) << "bad UTF-8 lead at " << i;
    char32_t c = length == 1 ? b : b & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k) {
      const unsigned char cont = i + k < out.size() ? out[i + k] : 0;
      EXPECT_EQ(cont & 0xC0, 0x80) << "bad UTF-8 continuation at " << i + k;
      c = c << 6 | (cont & 0x3F);
    }
    text.push_back(c);
    i += length;
  }
  return text;
}

TEST(TerminalRenderer, AByte27OnScreenIsAGlyphNeverAnEscape) {
  ScreenState s = PlainScreen(27, 0x07);
  const std::uint8_t hostile[] = {0, 7, 8, 9, 10, 13, 0x9B, 0x9C, 0x90, 0x7F};
  for (std::size_t i = 0; i < std::size(hostile); ++i) s.cells[12][i * 3] = Cell{hostile[i], 0x0C};
  for (TerminalColours depth : {TerminalColours::kTrueColour, TerminalColours::k256}) {
    TerminalRenderer renderer(depth);
    const std::string out = Render(renderer, s);
    const std::u32string text = TextOutside(out);
    std::size_t arrows = 0;
    for (char32_t c : text) arrows += c == U'\u2190';
    EXPECT_EQ(arrows, static_cast<std::size_t>(kScreenColumns * kScreenRows) - std::size(hostile));
    Vt vt(kScreenRows, kScreenColumns);
    vt.Feed(out);
    if (depth == TerminalColours::kTrueColour) ExpectShows(vt, s);
    EXPECT_EQ(vt.Glyph(12, 1), U'\u2190');
  }
}

TEST(TerminalRenderer, TheCursorIsAnUnderlineInTheColourOfItsCell) {
  ScreenState s = PlainScreen('.', 0x07);
  s.cells[2][4] = Cell{'A', 0x1E};  // yellow on blue
  s.column = 5;
  s.row = 3;
  TerminalRenderer renderer(TerminalColours::kTrueColour);
  Vt vt(kScreenRows, kScreenColumns);
  vt.Feed(Render(renderer, s));
  EXPECT_TRUE(vt.Underlined(2, 4));
  EXPECT_EQ(vt.Fg(2, 4), DacToRgb(s.dac[DacIndexOfColour(14)]));
  EXPECT_FALSE(vt.Underlined(2, 5));
  ExpectShows(vt, s);

  // Parked on a full block written in black, the underline is black on black.
  s.cells[0][0] = Cell{219, 0x00};
  s.column = 1;
  s.row = 1;
  const std::string out = Render(renderer, s);
  EXPECT_EQ(MovedRows(out), (std::vector<int>{1, 3})) << "the new and the old cursor cell only";
  vt.Feed(out);
  EXPECT_FALSE(vt.Underlined(2, 4));
  EXPECT_TRUE(vt.Underlined(0, 0));
  EXPECT_EQ(vt.Glyph(0, 0), U'\u2588');
  EXPECT_EQ(vt.Fg(0, 0), Rgb{0});
  EXPECT_EQ(vt.Bg(0, 0), Rgb{0});
  ExpectShows(vt, s);
}

// Every level of the DAC, in colour 1's foreground and colour 2's background:
// a 24-bit terminal shows the VGA's own colour, a 256-colour one the entry
// nearest to it.
TEST(TerminalRenderer, EveryDacLevelShowsTheVgasColour) {
  static const std::regex sgr("38;5;([0-9]+);48;5;([0-9]+)");
  for (TerminalColours depth : {TerminalColours::kTrueColour, TerminalColours::k256}) {
    for (int v = 0; v < kDacLevels; ++v) {
      TerminalRenderer renderer(depth);
      ScreenState s = PlainScreen('x', 0x21);
      s.column = s.row = kScreenRows;  // the cursor out of the cell looked at
      s.dac[DacIndexOfColour(1)] = DacProbe(v);
      s.dac[DacIndexOfColour(2)] = DacProbe(63 - v);
      const std::string out = Render(renderer, s);
      if (depth == TerminalColours::kTrueColour) {
        Vt vt(kScreenRows, kScreenColumns);
        vt.Feed(out);
        EXPECT_EQ(vt.Fg(0, 0), VgaRgb(DacProbe(v))) << "level " << v;
        EXPECT_EQ(vt.Bg(0, 0), VgaRgb(DacProbe(63 - v))) << "level " << v;
      } else {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(out, m, sgr)) << "level " << v;
        EXPECT_EQ(std::stoi(m[1]), Nearest256(VgaRgb(DacProbe(v)))) << "level " << v;
        EXPECT_EQ(std::stoi(m[2]), Nearest256(VgaRgb(DacProbe(63 - v)))) << "level " << v;
      }
    }
  }
}

TEST(TerminalRenderer, The256ColourFallbackNeverUsesTheThemedSixteen) {
  TerminalRenderer renderer(TerminalColours::k256);
  std::string out = Render(renderer, MixedScreen());
  // A fade of all sixteen colours through every level, as the palette does.
  ScreenState s = MixedScreen();
  const auto full = StandardTextDac();
  for (int level = 63; level >= 0; --level) {
    for (int i = 0; i < 64; ++i) {
      s.dac[i] = DacEntry{static_cast<std::uint8_t>(full[i].red * level / 63),
                          static_cast<std::uint8_t>(full[i].green * level / 63),
                          static_cast<std::uint8_t>(full[i].blue * level / 63)};
    }
    renderer.Render(s, out);
  }
  static const std::regex sgr_colour("(38|48);5;([0-9]+)");
  std::set<int> used;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), sgr_colour); it != std::sregex_iterator(); ++it)
    used.insert(std::stoi((*it)[2]));
  ASSERT_FALSE(used.empty());
  EXPECT_GE(*used.begin(), 16);
  EXPECT_LE(*used.rbegin(), 255);
  EXPECT_EQ(out.find("38;2;"), std::string::npos);
}

TEST(TerminalRenderer, Nearest256PicksTheCubeOrTheGreyRamp) {
  const std::pair<Rgb, int> cases[] = {
      {0x000000, 16},  {0xFFFFFF, 231}, {0xAA0000, 124}, {0x00AA00, 34},  {0x0000AA, 19},
      {0x808080, 244}, {0x555555, 240}, {0x080808, 232}, {0xEEEEEE, 255}, {0xFFFF55, 227},
  };
  for (auto [rgb, index] : cases) EXPECT_EQ(Nearest256(rgb), index) << std::hex << rgb;
  for (Rgb v = 0; v < 256; v += 5) {
    const int i = Nearest256(v << 16 | (255 - v) << 8 | v / 2);
    EXPECT_GE(i, 16);
    EXPECT_LE(i, 255);
  }
}

TEST(TerminalRenderer, CentredInALargerTerminal) {
  const ScreenState s = MixedScreen();
  TerminalRenderer renderer(TerminalColours::kTrueColour);
  renderer.Place(100, 30);
  Vt vt(30, 100);
  vt.Feed("margin junk everywhere");
  vt.Feed(Render(renderer, s));
  ExpectShows(vt, s, 10, 2);
  for (int r = 0; r < 30; ++r) {
    for (int c = 0; c < 100; ++c) {
      if (r >= 2 && r < 27 && c >= 10 && c < 90) continue;
      ASSERT_EQ(vt.Glyph(r, c), U' ') << "margin cell " << c << "," << r;
    }
  }
}

TEST(TerminalRenderer, RepaintRestoresATerminalThatLostItsContents) {
  const ScreenState s = MixedScreen();
  TerminalRenderer renderer(TerminalColours::kTrueColour);
  Vt vt(kScreenRows, kScreenColumns);
  vt.Feed(Render(renderer, s));
  vt.Feed("\x1b[0m\x1b[2J\x1b[5;5Hshell output\x1b[31mred");
  std::string out;
  renderer.Repaint(out);
  vt.Feed(out);
  ExpectShows(vt, s);
  // Repainted once; the next unchanged frame is empty again.
  EXPECT_EQ(Render(renderer, s), "");
}

TEST(TerminalRenderer, RepaintBeforeAnyFrameIsNothing) {
  TerminalRenderer renderer(TerminalColours::kTrueColour);
  std::string out;
  renderer.Repaint(out);
  EXPECT_EQ(out, "");
}

// Cut at word boundaries, the size needed first, centred on a terminal it
// may not fit: what libvterm shows is the message's words in order.
TEST(SizeMessage, WrapsAtWordsWithTheSizeNeededFirst) {
  struct Case {
    int columns, rows;
    std::vector<std::string> lines;  // all of them, top to bottom
  };
  const Case cases[] = {
      {80, 24, {"80 x 25 needed, this terminal is 80 x 24. Enlarge it, or press q to leave."}},
      {120, 20, {"80 x 25 needed, this terminal is 120 x 20. Enlarge it, or press q to leave."}},
      {50, 10, {"80 x 25 needed, this terminal is 50 x 10. Enlarge", "it, or press q to leave."}},
      {20, 10, {"80 x 25 needed, this", "terminal is 20 x 10.", "Enlarge it, or press", "q to leave."}},
      {20, 2, {"80 x 25 needed, this", "terminal is 20 x 2."}},  // the rest is cut below
      {12, 8, {"80 x 25", "needed, this", "terminal is", "12 x 8.", "Enlarge it,", "or press q", "to leave."}},
      {5, 3, {"80 x", "25", "neede"}},  // narrower than a word: cut inside it
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    Vt vt(c.rows, c.columns);
    vt.Feed("old contents");
    std::string out;
    AppendSizeMessage(c.columns, c.rows, false, out);
    EXPECT_EQ(out.find("2026"), std::string::npos);
    vt.Feed(out);
    const int shown = std::min(static_cast<int>(c.lines.size()), c.rows);
    const int first = (c.rows - shown) / 2;
    for (int r = 0; r < c.rows; ++r) {
      const std::string row = vt.RowText(r, c.columns);
      const int i = r - first;
      if (i < 0 || i >= shown) {
        EXPECT_EQ(row, std::string(c.columns, ' ')) << "row " << r;
        continue;
      }
      const std::string &line = c.lines[i];
      const std::size_t at = (c.columns - line.size()) / 2;
      EXPECT_EQ(row, std::string(at, ' ') + line + std::string(c.columns - at - line.size(), ' '));
    }
  }
}

TEST(SizeMessage, IsOneSynchronizedUpdateWhenTheTerminalKnowsThem) {
  std::string out;
  AppendSizeMessage(40, 10, true, out);
  EXPECT_EQ(out.substr(0, 8), kBeginFrame);
  EXPECT_EQ(out.substr(out.size() - 8), kEndFrame);
  EXPECT_EQ(out.find(kBeginFrame, 1), std::string::npos);
}

// Where the reader runs: a TERM (nullptr: unset), a COLORTERM, a multiplexer
// around it, whether the terminal is a kernel virtual terminal, the locale.
enum class Around { kNothing, kTmux, kScreen };
TerminalCaps CapsFor(const char *term, const char *colorterm, Around around = Around::kNothing,
                             bool kernel_vt = false, bool utf8 = true) {
  TerminalSurroundings where;
  where.term = term ? term : "";
  where.colorterm = colorterm ? colorterm : "";
  where.in_tmux = around == Around::kTmux;
  where.in_screen = around == Around::kScreen;
  where.kernel_vt = kernel_vt;
  where.utf8 = utf8;
  where.codeset = utf8 ? "UTF-8" : "ANSI_X3.4-1968";
  return DecideCapabilities(ReadTerminfo(term), where);
}

// What each terminal is sent, from this machine's terminfo entries: the
// colour codes of a frame, the alternate screen, the wheel as arrows, the
// console's palette.
TEST(TerminalCaps, WhatEachTerminalIsSent) {
  struct Case {
    const char *term, *colorterm;
    Around around;
    bool kernel_vt;
    TerminalColours colours;
    bool alternate_screen, alternate_scroll;
    // Asked for its palette and keyboard flags: no terminal that would print
    // an OSC it does not know.
    bool asked_more;
  };
  using C = TerminalColours;
  const Case cases[] = {
      {"xterm-256color", nullptr, Around::kNothing, false, C::k256, true, true, true},
      {"xterm-256color", "truecolor", Around::kNothing, false, C::kTrueColour, true, true, true},
      {nullptr, "24bit", Around::kNothing, false, C::kTrueColour, true, true, true},
      {"xterm-256color", "yes", Around::kNothing, false, C::k256, true, true, true},
      {"xterm", nullptr, Around::kNothing, false, C::k16, true, true, true},
      {"vt100", nullptr, Around::kNothing, false, C::kMonochrome, false, false, false},
      {"vt100", "truecolor", Around::kNothing, false, C::kTrueColour, false, false, false},
      {"linux", nullptr, Around::kNothing, true, C::kLinuxConsole, false, false, false},
      {"linux", "truecolor", Around::kNothing, true, C::kLinuxConsole, false, false, false},
      // TERM=linux on no console: over ssh, or set by a multiplexer.
      {"linux", nullptr, Around::kNothing, false, C::k16, false, true, false},
      {"linux", nullptr, Around::kTmux, true, C::k256, false, true, true},
      {"linux", nullptr, Around::kScreen, true, C::k256, false, true, true},
      // GNU screen draws no 24-bit colour, whatever COLORTERM says.
      {"screen", "truecolor", Around::kScreen, false, C::k256, true, true, true},
      {"screen.xterm-256color", "truecolor", Around::kScreen, false, C::k256, true, true, true},
      {"screen", nullptr, Around::kNothing, false, C::k256, true, true, true},
      {"screen", nullptr, Around::kTmux, false, C::k256, true, true, true},
      {"screen", "truecolor", Around::kTmux, false, C::kTrueColour, true, true, true},
      {"tmux-256color", nullptr, Around::kTmux, false, C::k256, true, true, true},
      {"tmux-256color", "truecolor", Around::kTmux, false, C::kTrueColour, true, true, true},
      // A terminal this machine has no entry for: taken to be xterm-like.
      {"no-such-terminal", nullptr, Around::kNothing, false, C::k256, true, true, true},
  };
  // The colour codes each way of showing colours may send.
  auto codes = [](C colours) {
    switch (colours) {
      case C::kTrueColour:
        return std::regex("0|(0;)?(4;|24;)?(38;2;[0-9]+;[0-9]+;[0-9]+;?)?(48;2;[0-9]+;[0-9]+;[0-9]+)?");
      case C::k256:
        return std::regex("0|(0;)?(4;|24;)?(38;5;[0-9]+;?)?(48;5;[0-9]+)?");
      case C::k16:
      case C::kLinuxConsole:
      case C::kPalette:
        return std::regex("0|0(;1)?(;4)?;(3|9)[0-7];(4|10)[0-7]|(0;)?(4;|24;)?((3|9)[0-7];?)?((4|10)[0-7])?");
      case C::kMonochrome:
        break;
    }
    return std::regex("0(;7)?(;1)?(;4)?");
  };
  const ScreenState s = MixedScreen();
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.term ? c.term : "(unset)") + " / " + (c.colorterm ? c.colorterm : "(unset)") + " / " +
                 (c.around == Around::kTmux ? "tmux" : c.around == Around::kScreen ? "screen" : "alone") +
                 (c.kernel_vt ? " / a virtual terminal" : ""));
    const TerminalCaps caps = CapsFor(c.term, c.colorterm, c.around, c.kernel_vt);
    EXPECT_EQ(caps.colours, c.colours);
    EXPECT_EQ(caps.take.rfind("\x1b[?1049h", 0) == 0, c.alternate_screen) << caps.take;
    EXPECT_EQ(caps.restore.find("\x1b[?1049l") != std::string::npos, c.alternate_screen) << caps.restore;
    EXPECT_EQ(caps.take.find("\x1b[?1007h") != std::string::npos, c.alternate_scroll);
    EXPECT_EQ(caps.restore.find("\x1b[?1007l") != std::string::npos, c.alternate_scroll);
    // Whatever the terminal, the restore ends on a clear screen in its own
    // colours, the cursor shown and autowrap on.
    EXPECT_EQ(caps.restore.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
    EXPECT_NE(caps.restore.find("\x1b[?25h\x1b[?7h"), std::string::npos);
    TerminalRenderer renderer(caps);
    const std::string out = Render(renderer, s);
    EXPECT_EQ(out.find("\x1b]P") != std::string::npos, c.colours == C::kLinuxConsole);
    EXPECT_EQ(caps.restore.find("\x1b]R") != std::string::npos, c.colours == C::kLinuxConsole);
    const std::string question = QuestionFor(caps);
    EXPECT_EQ(question.find("\x1b]4;") != std::string::npos, c.asked_more) << "the palette question";
    EXPECT_EQ(question.find(kAskKittyKeys) != std::string::npos, c.asked_more) << "the keyboard question";
    EXPECT_EQ(question.find(kAskSynchronizedOutputMode), c.alternate_scroll ? kAskAlternateScroll.size() : 0u);
    EXPECT_EQ(question.substr(question.size() - kAskDeviceAttributes.size()), kAskDeviceAttributes) << "DA1 last";
    static const std::regex sgr("\x1b\\[([0-9;]*)m");
    const std::regex allowed = codes(c.colours);
    int wrong = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), sgr); it != std::sregex_iterator(); ++it)
      if (!std::regex_match((*it)[1].str(), allowed) && ++wrong <= 3) ADD_FAILURE() << "SGR " << (*it)[1].str();
  }
}

// 24-bit colour where the terminal announces it: by COLORTERM, or by a
// "direct" entry, which names 2^24 colours (with or without the RGB flag);
// 256 colours for any other word, and where nothing is known at all.
TEST(TerminalCaps, TrueColourWhereTheTerminalAnnouncesIt) {
  struct Case {
    const char *name, *colorterm;
    int entry_colours;  // 0: no entry found
    bool rgb;
    TerminalColours colours;
  };
  const Case cases[] = {
      {"COLORTERM=truecolor", "truecolor", 256, false, TerminalColours::kTrueColour},
      {"COLORTERM=24bit, no entry", "24bit", 0, false, TerminalColours::kTrueColour},
      {"a direct entry", "", 1 << 24, false, TerminalColours::kTrueColour},
      {"a direct entry with RGB", "", 1 << 24, true, TerminalColours::kTrueColour},
      {"COLORTERM=yes", "yes", 256, false, TerminalColours::k256},
      {"a 256-colour entry", "", 256, false, TerminalColours::k256},
      {"nothing known", "", 0, false, TerminalColours::k256},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TerminfoEntry entry;
    entry.found = c.entry_colours != 0;
    entry.colours = c.entry_colours;
    entry.rgb = c.rgb;
    TerminalSurroundings where;
    where.term = entry.found ? "xterm-direct" : "";
    where.colorterm = c.colorterm;
    EXPECT_EQ(DecideCapabilities(entry, where).colours, c.colours);
  }
}

// Without colours: reverse video where the background is the lighter, bold
// for bright text on a dark one, and what the PC could not show (a glyph or
// the cursor in the colour of its background) a blank.
TEST(TerminalRenderer, WithoutColoursLightAndDarkStayApart) {
  struct Case {
    const char *name;
    Cell cell;
    bool cursor;
    char32_t glyph;
    bool reverse, bold, underline;
  };
  const Case cases[] = {
      {"grey on black", {'a', 0x07}, false, U'a', false, false, false},
      {"white on black", {'a', 0x0F}, false, U'a', false, true, false},
      {"black on green, the menu bar", {'a', 0x20}, false, U'a', true, false, false},
      {"yellow on red", {'a', 0x4E}, false, U'a', false, true, false},
      {"black on black", {'a', 0x00}, false, U' ', false, false, false},
      {"a blank on blue", {' ', 0x17}, false, U' ', true, false, false},
      {"the cursor on grey", {'a', 0x07}, true, U'a', false, false, true},
      {"the cursor on a black block", {0xDB, 0x00}, true, U' ', false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScreenState s = PlainScreen(' ', 0x07);
    s.cells[4][4] = c.cell;
    s.column = c.cursor ? 5 : 1;
    s.row = c.cursor ? 5 : 25;
    TerminalRenderer renderer(TerminalColours::kMonochrome);
    Vt vt(kScreenRows, kScreenColumns);
    vt.Feed(Render(renderer, s));
    const VTermScreenCell cell = vt.CellAt(4, 4);
    EXPECT_EQ(vt.Glyph(4, 4), c.glyph);
    EXPECT_EQ(cell.attrs.reverse != 0, c.reverse);
    EXPECT_EQ(cell.attrs.bold != 0, c.bold);
    EXPECT_EQ(cell.attrs.underline != 0, c.underline);
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) << "no colour is ever sent";
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
  }
}

// The glyph libvterm shows for a character of the VT100's line-drawing set.
char32_t LineDrawing(char vt100) {
  switch (vt100) {
    case 'q': return U'\u2500';
    case 'x': return U'\u2502';
    case 'l': return U'\u250C';
    case 'k': return U'\u2510';
    case 'm': return U'\u2514';
    case 'j': return U'\u2518';
    case 't': return U'\u251C';
    case 'u': return U'\u2524';
    case 'w': return U'\u252C';
    case 'v': return U'\u2534';
    case 'n': return U'\u253C';
    case 'a': return U'\u2592';
    default: return 0;
  }
}

// In a locale that is not UTF-8 no byte above 0x7F goes out, and every cell
// reads as its stand-in: letters as themselves, lines and corners from the
// terminal's line-drawing set where it has one, the full block as a blank in
// its colour.
TEST(SevenBitOutput, NoByteAboveAsciiAndEveryCellReadable) {
  for (const char *term : {"xterm-256color", "screen", "vt100", "xterm", "linux"}) {
    SCOPED_TRACE(term);
    const TerminalCaps caps = CapsFor(term, nullptr, Around::kNothing, false, false);
    ASSERT_FALSE(caps.utf8);
    EXPECT_FALSE(caps.enter_graphics.empty()) << "each of these has a line-drawing set";
    ScreenState s = MixedScreen();
    TerminalRenderer renderer(caps);
    std::string out = caps.take;
    renderer.Render(s, out);
    // A second frame after a change: switching to the line-drawing set and
    // back stays right across frames.
    s.cells[0][0] = Cell{0xC4, 0x07};
    s.cells[0][1] = Cell{'A', 0x07};
    renderer.Render(s, out);
    out += caps.restore;
    for (std::size_t i = 0; i < out.size(); ++i)
      ASSERT_LT(static_cast<unsigned char>(out[i]), 0x80u) << "byte " << i;
    Vt vt(kScreenRows, kScreenColumns, false);
    const std::size_t restore_at = out.size() - caps.restore.size();
    vt.Feed(out.substr(0, restore_at));
    int wrong = 0;
    for (int r = 0; r < kScreenRows; ++r) {
      for (int c = 0; c < kScreenColumns; ++c) {
        const std::uint8_t glyph = s.cells[r][c].glyph;
        const char32_t shown = vt.Glyph(r, c);
        char32_t wanted = caps.from_line_graphics[glyph] ? LineDrawing(caps.seven_bit[glyph])
                                                         : static_cast<char32_t>(caps.seven_bit[glyph]);
        if (glyph >= 0x20 && glyph < 0x7F) EXPECT_EQ(wanted, glyph) << "ASCII stands for itself";
        if (glyph == 0xDB && shown == U' ') wanted = U' ';
        // Without colours a glyph in its background's colour is a blank.
        if (caps.colours == TerminalColours::kMonochrome &&
            ForegroundRgb(s, s.cells[r][c]) == BackgroundRgb(s, s.cells[r][c]))
          wanted = U' ';
        if (shown != wanted && ++wrong <= 5)
          ADD_FAILURE() << "cell (" << c + 1 << ", " << r + 1 << ") byte " << int(glyph) << " shows U+" << std::hex
                        << std::uint32_t(shown) << ", wanted U+" << std::uint32_t(wanted);
      }
    }
    EXPECT_EQ(wrong, 0);
    // The full block is a blank in the foreground's colour where that can
    // be a background: here, in 256 colours, always.
    if (caps.colours == TerminalColours::k256) {
      for (int r = 0; r < kScreenRows; ++r)
        for (int c = 0; c < kScreenColumns; ++c)
          if (s.cells[r][c].glyph == 0xDB && !(r + 1 == s.row && c + 1 == s.column)) {
            ASSERT_EQ(vt.Glyph(r, c), U' ');
            const VTermScreenCell cell = vt.CellAt(r, c);
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg));
            EXPECT_EQ(cell.bg.indexed.idx, Nearest256(ForegroundRgb(s, s.cells[r][c])));
          }
    }
    // Given back, the terminal draws its plain set again.
    vt.Feed(out.substr(restore_at) + "q");
    EXPECT_EQ(vt.Glyph(0, 0), U'q');
  }
}

// The console draws no line-drawing set in its UTF-8 mode: stand-ins only.
TEST(SevenBitOutput, TheConsoleGetsStandInsOnly) {
  const TerminalCaps caps = CapsFor("linux", nullptr, Around::kNothing, true, false);
  EXPECT_TRUE(caps.enter_graphics.empty());
  for (int b = 0; b < 256; ++b) {
    EXPECT_FALSE(caps.from_line_graphics[static_cast<std::size_t>(b)]) << b;
    EXPECT_EQ(caps.seven_bit[static_cast<std::size_t>(b)], AsciiStandIn(static_cast<std::uint8_t>(b)));
  }
}

TEST(SevenBitOutput, ALocaleThisMachineLacksCountsByItsName) {
  const std::pair<const char *, bool> cases[] = {
      {"en_GB.UTF-8", true}, {"C.utf8", true},     {"de_DE.UTF-8@euro", true}, {"ja_JP.eucJP", false},
      {"C", false},          {"POSIX", false},     {"", false},                {"en_US.ISO-8859-1", false},
      {"UTF-8", false},      {"xx.utf-8x", false},
  };
  for (const auto &[name, utf8] : cases) EXPECT_EQ(NamesUtf8(name), utf8) << name;
}

TEST(SevenBitOutput, EveryStandInIsPrintableAscii) {
  for (int b = 0; b < 256; ++b) {
    const char c = AsciiStandIn(static_cast<std::uint8_t>(b));
    EXPECT_GE(c, 0x20) << b;
    EXPECT_LT(c, 0x7F) << b;
    if (b >= 0x20 && b < 0x7F) EXPECT_EQ(c, b);
  }
  EXPECT_EQ(AsciiStandIn(0x82), 'e');  // é
  EXPECT_EQ(AsciiStandIn(0xC4), '-');
  EXPECT_EQ(AsciiStandIn(0xCD), '=');
  EXPECT_EQ(AsciiStandIn(0xBA), '|');
  EXPECT_EQ(AsciiStandIn(0xC9), '+');
}

// The margin around the screen is the VGA's border, colour 0: painted on
// every full frame, and again when a fade changes colour 0, whether the
// terminal erases in the current colour or takes blanks. Where the palette
// is set, the margin is palette entry 0, and the fade step that sets that
// entry fades it.
TEST(TerminalRenderer, TheMarginIsTheBorderAndFadesWithTheScreen) {
  for (TerminalColours colours : {TerminalColours::kTrueColour, TerminalColours::k256, TerminalColours::kPalette}) {
    for (bool erase_in_colour : {true, false}) {
      SCOPED_TRACE(std::string(colours == TerminalColours::kTrueColour ? "truecolour"
                               : colours == TerminalColours::k256      ? "256 colours"
                                                                       : "palette") +
                   (erase_in_colour ? ", erases in colour" : ", blanks"));
      TerminalCaps caps = CapabilitiesWithColours(colours);
      caps.erase_in_colour = erase_in_colour;
      TerminalRenderer renderer(caps);
      renderer.Place(101, 31);
      Vt vt(31, 101);
      vt.Feed("margin junk everywhere\x1b[31;1Hand here");
      ScreenState s = MixedScreen();
      auto expect_margin = [&](DacEntry border) {
        const Rgb rgb = DacToRgb(border);
        int wrong = 0;
        for (int r = 0; r < 31; ++r) {
          for (int c = 0; c < 101; ++c) {
            if (r >= 3 && r < 28 && c >= 10 && c < 90) continue;
            const VTermScreenCell cell = vt.CellAt(r, c);
            const int index = colours == TerminalColours::kPalette ? 0 : Nearest256(rgb);
            const bool right = vt.Glyph(r, c) == U' ' &&
                               (colours == TerminalColours::kTrueColour
                                    ? vt.Bg(r, c) == rgb
                                    : VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == index);
            if (!right && ++wrong <= 3) ADD_FAILURE() << "margin cell " << c << "," << r;
          }
        }
        EXPECT_EQ(wrong, 0);
      };
      s.dac[DacIndexOfColour(0)] = DacEntry{10, 20, 30};
      const bool exact = colours == TerminalColours::kTrueColour;
      vt.Feed(Render(renderer, s));
      if (exact) ExpectShows(vt, s, 10, 3);
      expect_margin(s.dac[DacIndexOfColour(0)]);
      // A fade step: colour 0 darker, the margin with it, no full repaint.
      s.dac[DacIndexOfColour(0)] = DacEntry{5, 10, 15};
      const std::string step = Render(renderer, s);
      EXPECT_EQ(step.find("\x1b[2J"), std::string::npos);
      if (colours == TerminalColours::kPalette) {
        const Rgb darker = DacToRgb(s.dac[DacIndexOfColour(0)]);
        char entry[40];
        std::snprintf(entry, sizeof entry, "\x1b]4;0;rgb:%02x/%02x/%02x\x1b\\", darker >> 16 & 0xFF,
                      darker >> 8 & 0xFF, darker & 0xFF);
        EXPECT_NE(step.find(entry), std::string::npos) << "entry 0 set to the darker colour";
      }
      vt.Feed(step);
      expect_margin(s.dac[DacIndexOfColour(0)]);
      if (exact) ExpectShows(vt, s, 10, 3);
      // A change elsewhere leaves the margin alone.
      s.dac[DacIndexOfColour(1)] = DacEntry{1, 2, 3};
      const std::string other = Render(renderer, s);
      EXPECT_EQ(other.find("\x1b[1;1H"), std::string::npos) << "the margin was painted again";
    }
  }
}

}  // namespace
