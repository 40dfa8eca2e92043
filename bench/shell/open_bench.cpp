// What opening a page costs besides its fades: extracting the section into
// the scratch file, counting its lines and reading the first window. The
// fades run on a virtual clock here, so only the work is timed; a page of
// 100,000 lines should cost little more than a short one.
#include <benchmark/benchmark.h>

#include <string>

#include "scripted.h"
#include "magazine_format.h"
#include "sections.h"
#include "temp_dir.h"

namespace {

void OpenPage(benchmark::State &state) {
  TempDir dir;
  const int lines = static_cast<int>(state.range(0));
  std::string data = "=Page=\r\n";
  for (int i = 1; i <= lines; ++i)
    data += "@X0E" + std::to_string(i) + "@X07 a line of an article, about as long as lines get, padded.\r\n";
  data += std::string(kEndMarker) + "\r\n";
  WriteBytes("tavrin.dat", data);
  ScriptedFrontend front;
  StartConsole(&front);
  for (auto _ : state) {
    front.Type(27);
    ShowSection("=Page=");
  }
  state.SetLabel(std::to_string(lines) + " lines");
}
BENCHMARK(OpenPage)->Arg(40)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
