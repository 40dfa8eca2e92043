#include "vga_pixels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "dac_levels.h"

namespace {

ScreenState BlankScreen(std::uint8_t attribute = 0x07) {
  ScreenState s;
  for (auto &row : s.cells) row.fill(Cell{' ', attribute});
  s.dac = StandardTextDac();
  s.column = 80;
  s.row = 25;
  return s;
}

Rgb At(const std::vector<Rgb> &image, int x, int y) {
  return image[static_cast<std::size_t>(y) * kImageWidth + static_cast<std::size_t>(x)];
}

// The standard text colours as 8-bit RGB.
constexpr Rgb kBlack = 0x000000, kBlue = 0x0000AA, kRed = 0xAA0000, kBrown = 0xAA5500;
constexpr Rgb kLightGrey = 0xAAAAAA, kDarkGrey = 0x555555, kYellow = 0xFFFF55, kWhite = 0xFFFFFF;

TEST(VgaFont, HoldsTheCodePage437GlyphsOfTheVga) {
  for (int line = 0; line < 16; ++line) {
    EXPECT_EQ(kVgaFont[0xB0][line], line % 2 == 0 ? 0x11 : 0x44) << line;  // light shade
    EXPECT_EQ(kVgaFont[0xB3][line], 0x18) << line;                         // vertical line
    EXPECT_EQ(kVgaFont[0xC4][line], line == 7 ? 0xFF : 0x00) << line;      // horizontal line
    EXPECT_EQ(kVgaFont[0xDB][line], 0xFF) << line;                         // full block
    EXPECT_EQ(kVgaFont[0x00][line], 0x00) << line;
    EXPECT_EQ(kVgaFont[' '][line], 0x00) << line;
  }
  // The smiley's face and the letter A's crossbar.
  EXPECT_EQ(kVgaFont[0x01][2], 0x7E);
  EXPECT_EQ(kVgaFont[0x01][4], 0xA5);
  EXPECT_EQ(kVgaFont['A'][7], 0xFE);
}

// The ninth column: the eighth repeated for 0xC0-0xDF only.
struct NinthColumnCase {
  std::uint8_t code;
  int line;
  bool ninth_lit;
};

class NinthColumn : public ::testing::TestWithParam<NinthColumnCase> {};

TEST_P(NinthColumn, RepeatsTheEighthOnlyForTheLineDrawingCodes) {
  const NinthColumnCase c = GetParam();
  ScreenState s = BlankScreen();
  s.cells[2][3] = Cell{c.code, 0x1E};  // yellow on blue at column 4, row 3
  const std::vector<Rgb> image = DrawScreen(s, false);
  const int x0 = 3 * kCellWidth, y = 2 * kCellHeight + c.line;
  const unsigned font_row = kVgaFont[c.code][static_cast<std::size_t>(c.line)];
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(At(image, x0 + x, y), (font_row >> (7 - x) & 1) ? kYellow : kBlue) << "column " << x;
  EXPECT_EQ(At(image, x0 + 8, y), c.ninth_lit ? kYellow : kBlue);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, NinthColumn,
    ::testing::Values(NinthColumnCase{0xC4, 7, true},    // ─ joins its neighbour
                      NinthColumnCase{0xC0, 7, true},    // └, the first of the range
                      NinthColumnCase{0xDF, 0, true},    // ▀, the last of the range
                      NinthColumnCase{0xDB, 9, true},    // █
                      // Outside the range, on lines whose eighth column is lit.
                      NinthColumnCase{0xB2, 3, false},   // ▓, in the block before the range
                      NinthColumnCase{0xB1, 0, false},   // ▒
                      NinthColumnCase{'M', 5, false},
                      NinthColumnCase{0xBF, 7, false}));  // ┐ just before: its line stops mid-cell

TEST(VgaDac, WidensSixBitsByRounding) {
  for (int v = 0; v <= 63; ++v)
    EXPECT_EQ(DacComponentTo8(static_cast<std::uint8_t>(v)), std::lround(v * 255.0 / 63.0)) << v;
  EXPECT_EQ(DacComponentTo8(21), 85);
  EXPECT_EQ(DacComponentTo8(42), 170);
  EXPECT_EQ(DacComponentTo8(63), 255);
  EXPECT_EQ(DacToRgb(DacEntry{63, 42, 1}), 0xFFAA04u);
}

TEST(VgaDac, EveryLevelColoursTheTextColoursAsTheVgaShowsIt) {
  ScreenState s;
  s.dac = StandardTextDac();
  for (int v = 0; v < kDacLevels; ++v) {
    for (int c = 0; c < 16; ++c) s.dac[DacIndexOfColour(c)] = DacProbe((v + c) % kDacLevels);
    const std::array<Rgb, 16> colours = TextColours(s);
    for (int c = 0; c < 16; ++c)
      EXPECT_EQ(colours[static_cast<std::size_t>(c)], VgaRgb(DacProbe((v + c) % kDacLevels))) << v << " " << c;
  }
}

TEST(VgaDac, TheStandardPaletteGivesThePcColours) {
  ScreenState s = BlankScreen();
  const std::array<Rgb, 16> colours = TextColours(s);
  const Rgb expected[16] = {kBlack,    kBlue,     0x00AA00, 0x00AAAA, kRed,     0xAA00AA, kBrown,  kLightGrey,
                              kDarkGrey, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, kYellow, kWhite};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(colours[c], expected[c]) << c;
}

TEST(VgaDac, EachColourIsDrawnThroughItsOwnRegister) {
  ScreenState s = BlankScreen();
  s.cells[0][0] = Cell{0xDB, 0x06};  // brown: register 20
  s.cells[0][1] = Cell{0xDB, 0x0C};  // light red: register 60
  s.cells[0][2] = Cell{' ', 0x40};   // red background: register 4
  s.dac[20] = DacEntry{10, 20, 30};
  s.dac[6] = DacEntry{63, 63, 63};   // not the one brown is shown through
  s.dac[60] = DacEntry{1, 2, 3};
  s.dac[4] = DacEntry{0, 63, 0};
  const std::vector<Rgb> image = DrawScreen(s, false);
  EXPECT_EQ(At(image, 4, 8), 0x2851'79u);
  EXPECT_EQ(At(image, 9 + 4, 8), 0x04080Cu);
  EXPECT_EQ(At(image, 18 + 4, 8), 0x00FF00u);
}

TEST(VgaCursor, CoversScanLinesThirteenAndFourteenInTheForegroundColour) {
  ScreenState s = BlankScreen();
  s.cells[4][2] = Cell{'_', 0x4E};  // yellow on red, column 3, row 5
  s.column = 3;
  s.row = 5;
  const std::vector<Rgb> shown = DrawScreen(s, true);
  const std::vector<Rgb> hidden = DrawScreen(s, false);
  const int x0 = 2 * kCellWidth, y0 = 4 * kCellHeight;
  for (int line = 0; line < kCellHeight; ++line) {
    const unsigned bits = CellRowBits('_', line);
    for (int x = 0; x < kCellWidth; ++x) {
      const Rgb glyph = (bits >> (8 - x) & 1) ? kYellow : kRed;
      EXPECT_EQ(At(hidden, x0 + x, y0 + line), glyph) << line << "," << x;
      EXPECT_EQ(At(shown, x0 + x, y0 + line), line == 13 || line == 14 ? kYellow : glyph) << line << "," << x;
    }
  }
  // Nothing else changes: the cursor lights what the glyph left dark on its two lines.
  std::size_t differing = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) differing += shown[i] != hidden[i];
  const int lit = std::popcount(CellRowBits('_', 13)) + std::popcount(CellRowBits('_', 14));
  EXPECT_EQ(differing, static_cast<std::size_t>(2 * kCellWidth - lit));
}

TEST(VgaCursor, OnABlackBlockIsNotSeen) {
  ScreenState s = BlankScreen();
  s.cells[0][0] = Cell{219, 0x00};  // where the menu parks it
  s.column = 1;
  s.row = 1;
  EXPECT_EQ(DrawScreen(s, true), DrawScreen(s, false));
}

TEST(VgaCursor, BlinksEverySixteenFramesOfSeventyHertz) {
  EXPECT_TRUE(CursorBlinkOn(0));
  EXPECT_TRUE(CursorBlinkOn(228));
  EXPECT_FALSE(CursorBlinkOn(229));  // 16 frames of 14.27 ms: 228.3 ms
  EXPECT_FALSE(CursorBlinkOn(456));
  EXPECT_TRUE(CursorBlinkOn(457));
  EXPECT_EQ(NextCursorBlinkChangeMs(0), 229);
  EXPECT_EQ(NextCursorBlinkChangeMs(228), 229);
  EXPECT_EQ(NextCursorBlinkChangeMs(229), 457);
  // Over ten seconds: 700.87 frames, 43 whole phases; every change flips it.
  int changes = 0;
  bool on = true;
  for (std::int64_t t = NextCursorBlinkChangeMs(0); t <= 10000; t = NextCursorBlinkChangeMs(t)) {
    EXPECT_EQ(CursorBlinkOn(t - 1), on) << t;
    on = !on;
    EXPECT_EQ(CursorBlinkOn(t), on) << t;
    ++changes;
  }
  EXPECT_EQ(changes, 43);
}

TEST(VgaScreen, PutsEveryCellInItsPlace) {
  ScreenState s = BlankScreen(0x00);
  s.cells[24][79] = Cell{0xDB, 0x0F};  // bottom right, white
  s.cells[0][0] = Cell{0xDB, 0x09};    // top left, light blue
  const std::vector<Rgb> image = DrawScreen(s, false);
  ASSERT_EQ(image.size(), 720u * 400u);
  for (int y = 0; y < kImageHeight; ++y)
    for (int x = 0; x < kImageWidth; ++x) {
      const Rgb expected = x >= 711 && y >= 384 ? kWhite : x < 9 && y < 16 ? 0x5555FF : kBlack;
      ASSERT_EQ(At(image, x, y), expected) << x << "," << y;
    }
}

}  // namespace
