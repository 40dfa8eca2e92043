#include "canvas.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vga_pixels.h"
#include "web_keys.h"

// The page's side (web/page.js keeps Module.tavrinPage).
EM_JS(void, page_open, (int crt_aspect), { Module.tavrinPage.open(crt_aspect != 0); });
// Shows the band of rows first_line..last_line (pixel lines) of the 720 x 400
// RGBA picture at pixels.
EM_JS(void, page_draw, (const void *pixels, int first_line, int lines), {
  Module.tavrinPage.draw(HEAPU8.subarray(pixels, pixels + 720 * 400 * 4), first_line, lines);
});
// Waits until a key event is queued or ms milliseconds have passed; key_wait
// numbers the reader's waits for a key (0 for a pause).
EM_ASYNC_JS(void, page_wait, (int ms, int key_wait), { await Module.tavrinPage.wait(ms, key_wait); });
// The next queued key event into the buffers; false when none is left.
EM_JS(int, page_next_key, (char *code, char *key, int size, int *flags), {
  const e = Module.tavrinPage.nextKey();
  if (!e) return 0;
  stringToUTF8(e.code, code, size);
  stringToUTF8(e.key, key, size);
  HEAP32[flags >> 2] = (e.shift ? 1 : 0) | (e.ctrl ? 2 : 0) | (e.alt ? 4 : 0) | (e.numLock ? 8 : 0);
  return 1;
});
EM_JS(void, page_ended, (int code), { Module.tavrinPage.ended(code); });
EM_ASYNC_JS(void, page_wait_for_ever, (), { await new Promise(() => {}); });

namespace {

// A cursor on this cell changes nothing, whatever the palette: it is drawn in
// the background's colour number, or over lines the glyph fills already.
bool CursorUnseen(Cell cell) {
  return (cell.attribute & 0x0F) == (cell.attribute >> 4 & 0x07) ||
         (CellRowBits(cell.glyph, kCursorFirstLine) == 0x1FF && CellRowBits(cell.glyph, kCursorLastLine) == 0x1FF);
}

// 0x00RRGGBB as the canvas's bytes R, G, B, A in memory.
std::uint32_t CanvasPixel(Pixel p) { return 0xFF000000u | (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF); }

class Canvas : public Frontend {
 public:
  void Open(const CanvasOptions &options) {
    page_open(options.crt_aspect ? 1 : 0);
    blink_start_ms_ = NowMs();
  }

  // As in the window: the picture is drawn when the reader next waits, which
  // follows at once, so a fade step's pause holds the drawing.
  void Present(const ScreenState &screen) override {
    latest_ = screen;
    pending_ = true;
    presented_ = true;
  }

  void ReadKeys(int timeout_ms, std::vector<KeyEvent> &keys) override {
    const std::size_t had = keys.size();
    const std::int64_t deadline = timeout_ms < 0 ? -1 : NowMs() + timeout_ms;
    if (timeout_ms < 0) ++key_waits_;
    for (;;) {
      TakeKeys(keys);
      Refresh();
      if (keys.size() > had) return;
      const std::int64_t now = NowMs();
      if (deadline >= 0 && now >= deadline) return;
      std::int64_t wait = NextCursorBlinkChangeMs(now - blink_start_ms_) + blink_start_ms_ - now;
      if (deadline >= 0) wait = std::min(wait, deadline - now);
      page_wait(static_cast<int>(std::max<std::int64_t>(wait, 1)), timeout_ms < 0 ? key_waits_ : 0);
    }
  }

  std::int64_t NowMs() override { return static_cast<std::int64_t>(emscripten_get_now()); }

 private:
  void TakeKeys(std::vector<KeyEvent> &keys) {
    char code[64], key[64];
    int flags = 0;
    while (page_next_key(code, key, sizeof code, &flags)) {
      WebKeyDown(WebKey{code, key, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0}, keys);
    }
  }

  void Refresh() {
    const bool cursor_on = CursorBlinkOn(NowMs() - blink_start_ms_);
    if (!presented_ || (!pending_ && cursor_on == drawn_cursor_on_)) return;
    pending_ = false;
    Draw(latest_, cursor_on);
  }

  void Draw(const ScreenState &screen, bool cursor_on) {
    const std::array<Pixel, 16> colours = TextColours(screen);
    // A new palette (a fade step) only colours the numbers again.
    const bool recolour = !drawn_any_ || colours != drawn_colours_;
    int first_row = kScreenRows + 1, last_row = 0;
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        const Cell cell = screen.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
        const Cell before = drawn_.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
        const bool cursor_was = drawn_cursor_on_ && drawn_.column == column && drawn_.row == row;
        const bool cursor_is = cursor_on && screen.column == column && screen.row == row;
        if (drawn_any_ && cell == before && (cursor_was == cursor_is || CursorUnseen(cell))) continue;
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
    drawn_colours_ = colours;
    drawn_cursor_on_ = cursor_on;
    drawn_any_ = true;
    if (last_row == 0) return;
    std::array<std::uint32_t, 16> rgba;
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = CanvasPixel(colours[i]);
    const std::size_t from = static_cast<std::size_t>((first_row - 1) * kCellHeight * kImageWidth);
    const std::size_t to = static_cast<std::size_t>(last_row * kCellHeight * kImageWidth);
    for (std::size_t i = from; i < to; ++i) pixels_[i] = rgba[numbers_[i]];
    page_draw(pixels_.data(), (first_row - 1) * kCellHeight, (last_row - first_row + 1) * kCellHeight);
  }

  std::vector<std::uint8_t> numbers_ = std::vector<std::uint8_t>(static_cast<std::size_t>(kImageWidth) * kImageHeight);
  std::vector<std::uint32_t> pixels_ = std::vector<std::uint32_t>(static_cast<std::size_t>(kImageWidth) * kImageHeight);
  bool drawn_any_ = false;
  ScreenState drawn_{};
  std::array<Pixel, 16> drawn_colours_{};
  bool drawn_cursor_on_ = false;
  ScreenState latest_{};
  bool pending_ = false;
  bool presented_ = false;  // nothing is drawn before the reader's first screen
  int key_waits_ = 0;       // waits for a key so far, for the page's tests
  std::int64_t blink_start_ms_ = 0;
};

}  // namespace

Frontend *OpenCanvas(const CanvasOptions &options) {
  static Canvas canvas;
  canvas.Open(options);
  return &canvas;
}

void EndInPage(int code) {
  page_ended(code);
  for (;;) page_wait_for_ever();
}
