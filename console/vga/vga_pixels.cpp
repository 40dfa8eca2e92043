#include "vga_pixels.h"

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
