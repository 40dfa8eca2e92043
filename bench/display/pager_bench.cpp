// The cost of one Down key in the pager: the window is read again from the
// start of the file, so it grows with the offset.
#include <benchmark/benchmark.h>

#include <string>

#include "headless.h"
#include "temp_dir.h"
#include "viewer.h"

namespace {

void OneDownKey(benchmark::State &state) {
  TempDir dir;
  std::string text;
  for (int i = 1; i <= 33000; ++i)
    text += "@X0E" + std::to_string(i) + "@X07 a line of an article, about as long as lines get.\r\n";
  WriteBytes("page", text);
  HeadlessFrontend front;
  StartConsole(&front);
  Viewer viewer;
  viewer.path = "page";
  viewer.line_count = 33000;
  const std::int64_t offset = state.range(0);
  for (auto _ : state) {
    viewer.offset = offset;
    MoveWindow(viewer, kScanDown);
    DrawWindow(viewer);
    benchmark::DoNotOptimize(Screen().cells[0][0]);
  }
  Close(viewer.file);
  state.SetLabel("offset " + std::to_string(offset));
}
BENCHMARK(OneDownKey)->Arg(0)->Arg(1000)->Arg(32000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
