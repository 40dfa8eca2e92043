// The cost of one movement key in the pager at a given offset: the window is
// read again from the nearest line mark before it, so the cost stays flat.
#include <benchmark/benchmark.h>

#include <string>

#include "scripted.h"
#include "temp_dir.h"
#include "viewer.h"

namespace {

constexpr int kLines = 100000;

// A page of kLines numbered lines, named "page" in the current directory.
void WriteLongPage() {
  std::string text;
  for (int i = 1; i <= kLines; ++i)
    text += "@X0E" + std::to_string(i) + "@X07 a line of an article, about as long as lines get.\r\n";
  WriteBytes("page", text);
}

void OneKey(benchmark::State &state, std::uint8_t scan) {
  TempDir dir;
  WriteLongPage();
  ScriptedFrontend front;
  StartConsole(&front);
  Viewer viewer;
  viewer.path = "page";
  CountLines(viewer);
  const std::int64_t offset = state.range(0);
  for (auto _ : state) {
    viewer.offset = offset;
    MovePage(viewer, scan);
    DrawPage(viewer);
    benchmark::DoNotOptimize(Screen().cells[0][0]);
  }
  Close(viewer.file);
  state.SetLabel("offset " + std::to_string(offset));
}
void Down(benchmark::State &state) { OneKey(state, kScanDown); }
void PgDn(benchmark::State &state) { OneKey(state, kScanPgDn); }
void End(benchmark::State &state) { OneKey(state, kScanEnd); }
BENCHMARK(Down)->Arg(0)->Arg(1000)->Arg(32000)->Arg(99000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PgDn)->Arg(0)->Arg(1000)->Arg(32000)->Arg(99000)->Unit(benchmark::kMicrosecond);
BENCHMARK(End)->Arg(0)->Unit(benchmark::kMicrosecond);

// Counting a 100,000-line file and noting its marks, as opening a page does.
void CountOnOpen(benchmark::State &state) {
  TempDir dir;
  WriteLongPage();
  Viewer viewer;
  viewer.path = "page";
  for (auto _ : state) CountLines(viewer);
  Close(viewer.file);
}
BENCHMARK(CountOnOpen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
