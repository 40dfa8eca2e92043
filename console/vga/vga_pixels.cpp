#include "vga_pixels.h"

#include <algorithm>

namespace {

// Frames of the colour text mode per millisecond, as a fraction: 28,322,000
// dots a second over 900 x 449 dots a frame, per 1,000 ms.
constexpr std::int64_t kFrameNumerator = 28322;
constexpr std::int64_t kFrameDenominator = 404100;
constexpr std::int64_t kPhaseDenominator = kFrameDenominator * kCursorBlinkFrames;

std::int64_t BlinkPhase(std::int64_t ms) { return ms * kFrameNumerator / kPhaseDenominator; }

}  // namespace

std::array<Rgb, 16> TextColours(const ScreenState &screen) {
  std::array<Rgb, 16> colours{};
  for (int c = 0; c < 16; ++c) colours[static_cast<std::size_t>(c)] = DacToRgb(screen.dac[DacIndexOfColour(c)]);
  return colours;
}

namespace {

template <class Value>
void DrawCellAs(const ScreenState &screen, int column, int row, bool cursor_shown, Value fg, Value bg, Value *image,
                int pitch) {
  const Cell cell = screen.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  const bool cursor_here = cursor_shown && screen.column == column && screen.row == row;
  Value *line_start = image + static_cast<std::ptrdiff_t>((row - 1) * kCellHeight) * pitch + (column - 1) * kCellWidth;
  for (int line = 0; line < kCellHeight; ++line, line_start += pitch) {
    unsigned bits = CellRowBits(cell.glyph, line);
    if (cursor_here && line >= kCursorFirstLine && line <= kCursorLastLine) bits = 0x1FF;
    for (int x = 0; x < kCellWidth; ++x) line_start[x] = (bits >> (kCellWidth - 1 - x) & 1) ? fg : bg;
  }
}

}  // namespace

void DrawCellColourNumbers(const ScreenState &screen, int column, int row, bool cursor_shown, std::uint8_t *image,
                           int pitch) {
  const std::uint8_t attribute =
      screen.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)].attribute;
  DrawCellAs<std::uint8_t>(screen, column, row, cursor_shown, attribute & 0x0F, attribute >> 4 & 0x07, image, pitch);
}

void DrawCell(const ScreenState &screen, const std::array<Rgb, 16> &colours, int column, int row,
              bool cursor_shown, Rgb *image, int pitch) {
  const std::uint8_t attribute =
      screen.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)].attribute;
  DrawCellAs<Rgb>(screen, column, row, cursor_shown, colours[attribute & 0x0F], colours[attribute >> 4 & 0x07],
                    image, pitch);
}

std::vector<Rgb> DrawScreen(const ScreenState &screen, bool cursor_shown) {
  std::vector<Rgb> image(static_cast<std::size_t>(kImageWidth) * kImageHeight);
  const std::array<Rgb, 16> colours = TextColours(screen);
  for (int row = 1; row <= kScreenRows; ++row)
    for (int column = 1; column <= kScreenColumns; ++column)
      DrawCell(screen, colours, column, row, cursor_shown, image.data());
  return image;
}

bool CursorBlinkOn(std::int64_t ms) { return BlinkPhase(ms) % 2 == 0; }

std::int64_t NextCursorBlinkChangeMs(std::int64_t ms) {
  const std::int64_t next_phase = BlinkPhase(ms) + 1;
  // The first whole millisecond at which BlinkPhase reaches next_phase.
  return (next_phase * kPhaseDenominator + kFrameNumerator - 1) / kFrameNumerator;
}

namespace {

// A cursor on this cell changes nothing, whatever the palette: it is drawn in
// the background's colour number, or over lines the glyph fills already (the
// full block).
bool CursorUnseen(Cell cell) {
  return (cell.attribute & 0x0F) == (cell.attribute >> 4 & 0x07) ||
         (CellRowBits(cell.glyph, kCursorFirstLine) == 0x1FF && CellRowBits(cell.glyph, kCursorLastLine) == 0x1FF);
}

}  // namespace

std::optional<VgaPicture::Band> VgaPicture::Update(const ScreenState &screen, bool cursor_on) {
  const std::array<Rgb, 16> colours = TextColours(screen);
  const bool recolour = !drawn_any_ || colours != colours_;
  int first_row = kScreenRows + 1, last_row = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    const auto &now = screen.cells[static_cast<std::size_t>(row - 1)];
    const auto &before = drawn_.cells[static_cast<std::size_t>(row - 1)];
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell cell = now[static_cast<std::size_t>(column - 1)];
      const bool cursor_was = cursor_on_ && drawn_.column == column && drawn_.row == row;
      const bool cursor_is = cursor_on && screen.column == column && screen.row == row;
      if (drawn_any_ && cell == before[static_cast<std::size_t>(column - 1)] &&
          (cursor_was == cursor_is || CursorUnseen(cell)))
        continue;
      DrawCellColourNumbers(screen, column, row, cursor_on, numbers_.data());
      first_row = std::min(first_row, row);
      last_row = std::max(last_row, row);
    }
  }
  if (recolour) {
    first_row = 1;
    last_row = kScreenRows;
  }
  drawn_ = screen;
  colours_ = colours;
  cursor_on_ = cursor_on;
  drawn_any_ = true;
  if (last_row == 0) return std::nullopt;
  return Band{first_row, last_row};
}
