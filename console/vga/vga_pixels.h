// The VGA's colour text mode in pixels: 80 x 25 cells of 9 x 16 drawn from the
// code page 437 font, colours through the DAC, and the BIOS cursor. Pure: a
// screen model in, an image of 720 x 400 pixels out. The window, tavrin-shot
// and the tests all draw through this.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "frontend.h"

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr int kImageWidth = kScreenColumns * kCellWidth;   // 720
constexpr int kImageHeight = kScreenRows * kCellHeight;    // 400
// The colour text mode's cursor covers these scan lines of the cell.
constexpr int kCursorFirstLine = 13;
constexpr int kCursorLastLine = 14;

// One glyph of the font: 16 rows of 8 pixels, the leftmost in bit 7.
using GlyphRows = std::array<std::uint8_t, kCellHeight>;
extern const std::array<GlyphRows, 256> kVgaFont;

// The 9-pixel row a glyph shows on the screen, leftmost pixel in bit 8: the
// line-drawing codes 0xC0-0xDF repeat their eighth column into the ninth so
// that lines join; every other code leaves the ninth column to the background.
inline unsigned CellRowBits(std::uint8_t code, int line) {
  const unsigned bits = static_cast<unsigned>(kVgaFont[code][static_cast<std::size_t>(line)]) << 1;
  return code >= 0xC0 && code <= 0xDF ? bits | (bits >> 1 & 1) : bits;
}

// The 16 text colours as the screen's DAC shows them.
std::array<Rgb, 16> TextColours(const ScreenState &screen);

// Draws the cell at column, row (1-based) as text colour numbers 0..15 into
// an image of kImageWidth x kImageHeight, pitch entries apart: the picture
// before the DAC colours it. The cursor is drawn when it stands on this cell
// and cursor_shown is set.
void DrawCellColourNumbers(const ScreenState &screen, int column, int row, bool cursor_shown, std::uint8_t *image,
                           int pitch = kImageWidth);
// Draws the cell at column, row (1-based) into an image of kImageWidth x
// kImageHeight pixels stored row after row, pitch pixels apart. The cursor is
// drawn when it stands on this cell and cursor_shown is set.
void DrawCell(const ScreenState &screen, const std::array<Rgb, 16> &colours, int column, int row,
              bool cursor_shown, Rgb *image, int pitch = kImageWidth);
// The whole screen as kImageWidth x kImageHeight pixels.
std::vector<Rgb> DrawScreen(const ScreenState &screen, bool cursor_shown);

// The cursor's blink. The VGA makes it from the frame counter: the colour
// text mode shows 70.087 frames a second (a 28.322 MHz dot clock, 900 dots a
// line, 449 lines a frame), and FreeVGA ("Manipulating the Text-mode Cursor",
// section "Cursor Blink Rate", http://www.osdever.net/FreeVGA/vga/textcur.htm)
// gives the rate: "The on/off state of the cursor changes every 16 vertical
// frames". So the cursor is on for 228.3 ms, then off for as long.
constexpr int kCursorBlinkFrames = 16;
// Whether the cursor is on at ms milliseconds after the blink started (on).
bool CursorBlinkOn(std::int64_t ms);
// The first millisecond after ms at which the blink changes.
std::int64_t NextCursorBlinkChangeMs(std::int64_t ms);
