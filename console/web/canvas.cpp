#include "canvas.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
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

// A colour as the canvas's bytes R, G, B, A in memory.
std::uint32_t CanvasPixel(Rgb c) { return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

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
    if (!presented_ || (!pending_ && cursor_on == picture_.CursorOn())) return;
    pending_ = false;
    Draw(latest_, cursor_on);
  }

  void Draw(const ScreenState &screen, bool cursor_on) {
    const std::optional<VgaPicture::Band> band = picture_.Update(screen, cursor_on);
    if (!band) return;
    std::array<std::uint32_t, 16> colours;
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = CanvasPixel(picture_.Colours()[i]);
    picture_.Colour(*band, colours, pixels_.data());
    page_draw(pixels_.data(), (band->first_row - 1) * kCellHeight, (band->last_row - band->first_row + 1) * kCellHeight);
  }

  // The picture, and as the DAC colours it: what the canvas shows.
  VgaPicture picture_;
  std::vector<std::uint32_t> pixels_ = std::vector<std::uint32_t>(static_cast<std::size_t>(kImageWidth) * kImageHeight);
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
