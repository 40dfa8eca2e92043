// What presenting a frame costs: CPU time per frame and the bytes sent to the
// terminal, for a worst-case screen (every cell a different colour pair and
// glyph), a page of text, a fade step and an unchanged frame.
#include <benchmark/benchmark.h>

#include <string>

#include "terminal_render.h"
#include "frontend.h"

namespace {

ScreenState MixedScreen() {
  ScreenState s;
  s.dac = StandardTextDac();
  std::uint32_t seed = 12345;
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      seed = seed * 1103515245 + 12345;
      s.cells[r][c] = Cell{static_cast<std::uint8_t>((r * kScreenColumns + c) % 256),
                           static_cast<std::uint8_t>(seed >> 16 & 0x7F)};
    }
  }
  return s;
}

// Light grey text in lines of varying length, a yellow heading, a box-drawn rule.
ScreenState PageScreen() {
  ScreenState s;
  s.dac = StandardTextDac();
  const std::string words = "The quick reader turns the page and the ring of titles turns with it. ";
  for (int r = 0; r < kScreenRows; ++r) {
    const int length = r == 0 ? 30 : 40 + (r * 17) % 38;
    for (int c = 0; c < kScreenColumns; ++c) {
      std::uint8_t glyph = c < length ? static_cast<std::uint8_t>(words[(r * 7 + c) % words.size()]) : ' ';
      std::uint8_t attribute = r == 0 ? 0x0E : 0x07;
      if (r == 1) glyph = 0xC4, attribute = 0x09;
      s.cells[r][c] = Cell{glyph, attribute};
    }
  }
  return s;
}

TerminalColours Depth(const benchmark::State &state) {
  return state.range(0) == 24 ? TerminalColours::kTrueColour : TerminalColours::k256;
}

void Report(benchmark::State &state, std::size_t bytes) {
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void FullFrame(benchmark::State &state, const ScreenState &screen) {
  TerminalRenderer renderer(Depth(state));
  std::string out;
  std::size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    renderer.Invalidate();
    renderer.Render(screen, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, bytes);
}

void BM_FullFrameMixed(benchmark::State &state) { FullFrame(state, MixedScreen()); }
void BM_FullFramePage(benchmark::State &state) { FullFrame(state, PageScreen()); }

void BM_UnchangedFrame(benchmark::State &state) {
  TerminalRenderer renderer(Depth(state));
  const ScreenState screen = MixedScreen();
  std::string out;
  renderer.Render(screen, out);
  std::size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    renderer.Render(screen, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, bytes);
}

// One step of a fade: every register of the text colours one level darker or
// lighter, so every cell changes colour.
void BM_FadeStep(benchmark::State &state) {
  TerminalRenderer renderer(Depth(state));
  ScreenState screen = PageScreen();
  const auto full = screen.dac;
  std::string out;
  renderer.Render(screen, out);
  std::size_t bytes = 0;
  int level = 63, step = -1;
  for (auto _ : state) {
    state.PauseTiming();
    level += step;
    if (level == 0 || level == 63) step = -step;
    for (int i = 0; i < 64; ++i)
      screen.dac[i] = DacEntry{static_cast<std::uint8_t>(full[i].red * level / 63),
                               static_cast<std::uint8_t>(full[i].green * level / 63),
                               static_cast<std::uint8_t>(full[i].blue * level / 63)};
    state.ResumeTiming();
    out.clear();
    renderer.Render(screen, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, bytes);
}

// One cell typed, as the menu's bar or a scrolled line changes a little.
void BM_OneCellChanged(benchmark::State &state) {
  TerminalRenderer renderer(Depth(state));
  ScreenState screen = PageScreen();
  std::string out;
  renderer.Render(screen, out);
  std::size_t bytes = 0;
  std::uint8_t glyph = 'a';
  for (auto _ : state) {
    screen.cells[12][40].glyph = glyph = glyph == 'a' ? 'b' : 'a';
    out.clear();
    renderer.Render(screen, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, bytes);
}

// The argument is the colour depth: 24 for truecolour, 8 for 256 colours.
BENCHMARK(BM_FullFrameMixed)->Arg(24)->Arg(8);
BENCHMARK(BM_FullFramePage)->Arg(24)->Arg(8);
BENCHMARK(BM_UnchangedFrame)->Arg(24)->Arg(8);
BENCHMARK(BM_FadeStep)->Arg(24)->Arg(8);
BENCHMARK(BM_OneCellChanged)->Arg(24)->Arg(8);

}  // namespace

BENCHMARK_MAIN();
