// What the music costs: CPU time per minute of music through the kit, the
// same for AdPlug's own adplay rendering the same song on the same chip, and
// the sound device's callback against the time its buffer lasts.
//
//   bench_music [--benchmark_filter=...]
// The song: $TAVRIN_BENCH_SONG, else the reference song, else built-in song
// 0, else a busy song made up here (nine voices, a note every two rows).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio.h"
#include "bench_once.h"
#include "kit.h"
#include "song_render.h"
#include "song_layout.h"
#include "songs.h"

namespace {

std::vector<std::uint8_t> BusySong() {
  std::vector<std::uint8_t> song(kPatternOffset + 2 * kPatternBytes, 0);
  const std::uint8_t organ[12] = {0x22, 0x21, 0x0A, 0x08, 0xF0, 0xF0, 0x08, 0x08, 0x05, 0, 0, 0};
  for (int i = 0; i < kChannels; ++i) std::copy(organ, organ + 12, song.begin() + kInstrumentBytes * i);
  std::fill_n(song.begin() + kOrderListOffset, kOrderListBytes, 0xFF);
  song[kOrderListOffset] = 0;
  song[kOrderListOffset + 1] = 1;
  for (int p = 0; p < 2; ++p)
    for (int row = 0; row < 64; row += 2)
      for (int c = 0; c < 9; ++c)
        song[CellOffset(p, row, c)] =
            static_cast<std::uint8_t>(25 + (row + 5 * c + 7 * p) % 48);
  return song;
}

const std::vector<std::uint8_t> &Song() {
  static const std::vector<std::uint8_t> song = [] {
    std::vector<std::uint8_t> bytes;
    std::string path = std::getenv("TAVRIN_BENCH_SONG") ? std::getenv("TAVRIN_BENCH_SONG")
                                                        : TAVRIN_SHARED_DIR "/reference/smkerem.hsc";
    std::ifstream in(path, std::ios::binary);
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (bytes.size() < kMinSongBytes) {
      const SongEntry built_in = SongTableEntry(0);
      bytes = built_in.size >= kMinSongBytes
                  ? std::vector<std::uint8_t>(built_in.bytes, built_in.bytes + built_in.size)
                  : BusySong();
    }
    bytes.resize(std::max(bytes.size(), std::size_t{kMaxSongBytes}), 0);
    return bytes;
  }();
  return song;
}

constexpr int kBufferFrames = 1024;  // what the device asks for per callback

// One iteration: one minute of music rendered through the kit.
void BM_KitMinuteOfMusic(benchmark::State &state) {
  std::vector<std::int16_t> buffer(kBufferFrames * kMusicChannels);
  for (auto _ : state) {
    KitStart(Song().data());
    for (int done = 0; done < 60 * kMusicRate; done += kBufferFrames) KitRender(buffer.data(), kBufferFrames);
    benchmark::DoNotOptimize(buffer.data());
  }
  KitSilence();
}
BENCHMARK(BM_KitMinuteOfMusic)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(3));

// One iteration: adplay renders one pass of the song on the same chip, at
// the same rate, one chip, to /dev/null. The time reported is its CPU time
// (user + system, from the child's rusage) scaled to one minute of music.
void BM_AdplayMinuteOfMusic(benchmark::State &state) {
  char path[] = "/tmp/tavrin-bench-XXXXXX.hsc";
  const int fd = mkstemps(path, 4);
  if (fd < 0 || write(fd, Song().data(), Song().size()) != static_cast<ssize_t>(Song().size())) {
    state.SkipWithError("cannot write the song for adplay");
    return;
  }
  close(fd);
  const double pass_seconds = double(FramesForTicks(PassTicks(Song().data()))) / kMusicRate;
  for (auto _ : state) {
    const pid_t child = fork();
    if (child == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execlp("adplay", "adplay", "-O", "disk", "-d", "/dev/null", "-e", "nuked", "--stereo", "-f", "44100", "-o",
             "-q", path, static_cast<char *>(nullptr));
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("adplay did not run (Debian package adplay)");
      break;
    }
    const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
                       usage.ru_stime.tv_usec * 1e-6;
    state.SetIterationTime(cpu * 60 / pass_seconds);
  }
  unlink(path);
}
BENCHMARK(BM_AdplayMinuteOfMusic)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(BenchIterations(5));

// One iteration: one call of the device's callback for a 1024-frame buffer.
// worst_ms is the longest call seen, period_ms the time the buffer lasts.
void BM_CallbackBuffer(benchmark::State &state) {
  std::vector<std::uint8_t> stream(kBufferFrames * kMusicChannels * sizeof(std::int16_t));
  KitStart(Song().data());
  double worst = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    AudioFill(nullptr, stream.data(), static_cast<int>(stream.size()));
    worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(stream.data());
  }
  KitSilence();
  const double period = 1000.0 * kBufferFrames / kMusicRate;
  state.counters["worst_ms"] = worst;
  state.counters["period_ms"] = period;
  state.counters["worst_share"] = worst / period;
}
// Ten minutes of music in buffers, so every part of the song comes by.
BENCHMARK(BM_CallbackBuffer)->Unit(benchmark::kMicrosecond)->Iterations(BenchIterations(600 * kMusicRate / kBufferFrames));

}  // namespace

BENCHMARK_MAIN();
