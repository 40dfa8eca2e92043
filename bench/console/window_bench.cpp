// What the window costs: a full 80 x 25 repaint into its texture (every cell
// another glyph and colour pair), a fade step, one changed cell, each with
// its frame shown; an unchanged screen; the pixel renderer alone; and the
// real length of FadeOut (10) and
// FadeIn (10) through the window, against their 1,280 ms ideal. Runs on
// SDL's offscreen driver unless a display is set. CPU time is the whole
// process's, every thread of it (a renderer such as llvmpipe draws on many),
// and each figure is labelled with the SDL renderer that drew it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "bench_once.h"
#include "palette.h"
#include "frontend.h"
#include "vga_pixels.h"
#include "window.h"

namespace {

ScreenState MixedScreen(int shift) {
  ScreenState s;
  s.dac = StandardTextDac();
  std::uint32_t seed = 12345u + static_cast<std::uint32_t>(shift);
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenColumns; ++c) {
      seed = seed * 1103515245 + 12345;
      s.cells[r][c] = Cell{static_cast<std::uint8_t>((r * kScreenColumns + c + shift) % 256),
                           static_cast<std::uint8_t>(seed >> 16 & 0x7F)};
    }
  s.column = 1;
  s.row = 1;
  return s;
}

Frontend *Window() {
  static Frontend *window = [] {
    if (!std::getenv("DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    return OpenWindow(WindowOptions{"tavrin bench", false});
  }();
  return window;
}

void BM_PixelsOfAFullScreen(benchmark::State &state) {
  const ScreenState s = MixedScreen(0);
  for (auto _ : state) benchmark::DoNotOptimize(DrawScreen(s, true).data());
}

// A screen presented and drawn at the next wait, as the reader always waits
// right after presenting: the changed cells into the texture, and the frame
// shown (the texture scaled into the window).
void PresentAndWait(Frontend *window, const ScreenState &screen) {
  static std::vector<KeyEvent> keys;
  window->Present(screen);
  window->ReadKeys(0, keys);
}

// Every cell changes at every frame: the whole texture is drawn and uploaded.
void BM_WindowFullRepaint(benchmark::State &state) {
  Frontend *window = Window();
  if (!window) return state.SkipWithError("no window");
  const ScreenState a = MixedScreen(0), b = MixedScreen(1);
  bool flip = false;
  for (auto _ : state) PresentAndWait(window, (flip = !flip) ? a : b);
  state.SetLabel(WindowRendererName());
}

void BM_WindowFadeStep(benchmark::State &state) {
  Frontend *window = Window();
  if (!window) return state.SkipWithError("no window");
  ScreenState s = MixedScreen(0);
  const auto full = s.dac;
  int level = 63;
  for (auto _ : state) {
    level = level == 0 ? 63 : level - 1;
    for (int i = 0; i < 64; ++i)
      s.dac[i] = DacEntry{static_cast<std::uint8_t>(full[i].red * level / 63),
                          static_cast<std::uint8_t>(full[i].green * level / 63),
                          static_cast<std::uint8_t>(full[i].blue * level / 63)};
    PresentAndWait(window, s);
  }
  state.SetLabel(WindowRendererName());
}

void BM_WindowOneCellChanged(benchmark::State &state) {
  Frontend *window = Window();
  if (!window) return state.SkipWithError("no window");
  ScreenState s = MixedScreen(0);
  PresentAndWait(window, s);
  for (auto _ : state) {
    s.cells[12][40].glyph ^= 1;
    PresentAndWait(window, s);
  }
}

// Nothing changed: no drawing, no frame.
void BM_WindowUnchanged(benchmark::State &state) {
  Frontend *window = Window();
  if (!window) return state.SkipWithError("no window");
  ScreenState s = MixedScreen(0);
  s.cells[0][0] = Cell{219, 0x00};  // the cursor parked where it is not seen
  PresentAndWait(window, s);
  for (auto _ : state) PresentAndWait(window, s);
}

// The reader's fades, through the window on the real clock.
void BM_WindowFadeOutAndIn(benchmark::State &state) {
  Frontend *window = Window();
  if (!window) return state.SkipWithError("no window");
  StartConsole(window);
  for (int i = 0; i < 24 * 80; ++i) WriteChar(static_cast<std::uint8_t>('A' + i % 26));
  SavePalette();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    FadeOut(10);
    FadeIn(10);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
  }
}

BENCHMARK(BM_PixelsOfAFullScreen);
BENCHMARK(BM_WindowFullRepaint)->MeasureProcessCPUTime();
BENCHMARK(BM_WindowFadeStep)->MeasureProcessCPUTime();
BENCHMARK(BM_WindowOneCellChanged)->MeasureProcessCPUTime();
BENCHMARK(BM_WindowUnchanged)->MeasureProcessCPUTime();
BENCHMARK(BM_WindowFadeOutAndIn)->UseManualTime()->Iterations(BenchIterations(3))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
