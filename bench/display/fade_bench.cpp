// Fades on the terminal: the bytes one fade step sends for a full page of
// text and for the blank start-up screen; with --pages DATAFILE the same for
// the first screen of every section; with --in-terminal the real duration of
// FadeOut (10) and FadeIn (10) on the terminal this runs in, against their
// 640 ms ideal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "exit_guard.h"
#include "scripted.h"
#include "magazine_format.h"
#include "marked_line.h"
#include "palette.h"
#include "terminal_render.h"
#include "terminal.h"
#include "text_lines.h"

namespace {

// A full page of an article: 24 rows of text in a few colours.
void DrawPage() {
  ClearScreen();
  for (int row = 1; row <= 24; ++row) {
    MoveCursor(1, row);
    WriteMarkedLine(row % 6 == 1 ? "@X0E  Heading of a section, in yellow, and then @X0Fwhite words@X07 to follow"
                                 : "  Body text of the article runs on like this for most of the width, grey.");
  }
}

// Fades the screen as it stands, level after level, and counts what each
// step sends to the terminal.
void CountFadeStepBytes(benchmark::State &state, TerminalColours depth) {
  SavePalette();
  TerminalRenderer renderer(depth);
  std::string out;
  renderer.Render(Screen(), out);
  std::size_t bytes = 0, steps = 0;
  int level = 62;
  for (auto _ : state) {
    SetFadeLevel(static_cast<std::uint8_t>(level));
    out.clear();
    renderer.Render(Screen(), out);
    bytes += out.size();
    ++steps;
    level = level == 0 ? 63 : level - 1;
  }
  state.counters["bytes_per_step"] = static_cast<double>(bytes) / static_cast<double>(steps);
}

void FadeStepBytes(benchmark::State &state, TerminalColours depth) {
  ScriptedFrontend front;
  StartConsole(&front);
  DrawPage();
  CountFadeStepBytes(state, depth);
}
BENCHMARK_CAPTURE(FadeStepBytes, truecolour, TerminalColours::kTrueColour);
BENCHMARK_CAPTURE(FadeStepBytes, colours256, TerminalColours::k256);

// For every section of a data file, its first screen as the pager draws it:
// the bytes of a full redraw, and of each step of a fade out and back in.
int FadeBytesOfPages(const char *data_path) {
  std::FILE *file = std::fopen(data_path, "rb");
  if (!file) return std::perror(data_path), 1;
  std::string bytes;
  char chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, n);
  std::fclose(file);

  std::printf("%-12s %6s %9s %9s %9s %6s\n", "section", "full", "step mean", "step max", "128 steps", "max/full");
  MemorySource source{bytes};
  while (!AtTextEnd(source)) {
    const Line marker = ReadTextLine(source);
    if (marker.size() < 3 || marker.front() != '=' || marker.back() != '=' || marker == kEndMarker) continue;
    ScriptedFrontend front;
    StartConsole(&front);
    ClearScreen();
    for (int row = 1; !AtTextEnd(source);) {
      const Line line = ReadTextLine(source);
      if (line == kEndMarker) break;
      if (row <= kPagerRows) {
        MoveCursor(1, row++);
        WriteMarkedLine(line);
      }
    }
    SavePalette();
    TerminalRenderer renderer(TerminalColours::kTrueColour);
    std::string out;
    renderer.Render(Screen(), out);
    const std::size_t full = out.size();
    std::size_t total = 0, most = 0;
    for (int step = 0; step < 128; ++step) {
      SetFadeLevel(static_cast<std::uint8_t>(step < 64 ? 63 - step : step - 64));
      out.clear();
      renderer.Render(Screen(), out);
      total += out.size();
      most = std::max(most, out.size());
    }
    std::printf("%-12s %6zu %9.0f %9zu %9zu %5.0f%%\n", marker.c_str(), full, static_cast<double>(total) / 128.0, most,
                total, 100.0 * static_cast<double>(most) / static_cast<double>(full));
  }
  return 0;
}

// The start-up screen: blank, light grey on black, the cursor at the top left.
void FadeOfABlankScreen(benchmark::State &state) {
  ScriptedFrontend front;
  StartConsole(&front);
  CountFadeStepBytes(state, TerminalColours::kTrueColour);
}
BENCHMARK(FadeOfABlankScreen);

// Runs inside a real terminal; writes the timings to the file named.
int TimeFadesInTerminal(const char *report) {
  Frontend *terminal = OpenTerminal();
  if (!terminal) return 1;
  StartConsole(terminal);
  DrawPage();
  SavePalette();
  PresentScreen();
  std::string lines;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    FadeOut(10);
    const auto middle = std::chrono::steady_clock::now();
    FadeIn(10);
    const auto end = std::chrono::steady_clock::now();
    char line[96];
    std::snprintf(line, sizeof line, "FadeOut(10) %.1f ms  FadeIn(10) %.1f ms  (ideal 640 ms each)\n",
                  std::chrono::duration<double, std::milli>(middle - start).count(),
                  std::chrono::duration<double, std::milli>(end - middle).count());
    lines += line;
  }
  RunExitHooks();
  if (FILE *f = std::fopen(report, "w")) {
    std::fputs(lines.c_str(), f);
    std::fclose(f);
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && !std::strcmp(argv[1], "--in-terminal")) return TimeFadesInTerminal(argv[2]);
  if (argc == 3 && !std::strcmp(argv[1], "--pages")) return FadeBytesOfPages(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
