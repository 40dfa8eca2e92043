// How the embedded songs come out of the chip: no clipping on the emulators
// the reader may use, comparable loudness, and no silent stretch, the loop's
// wrap included. Rendered straight through AdPlug's HSC player.
#include <adplug/hsc.h>
#include <adplug/silentopl.h>
#include <adplug/temuopl.h>
#include <adplug/wemuopl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "song_stream.h"
#include "songs.h"

namespace {

constexpr int kRate = 44100;
constexpr double kTicksPerSecond = 18.2;

enum class Emulator { kWoody, kSatohSingleChip };

const char *Name(Emulator e) { return e == Emulator::kWoody ? "Woody" : "SatohSingleChip"; }

// Ticks of one pass: the player reports the end on the update that wraps.
long LoopTicks(SongEntry song) {
  CSilentopl silent;
  ZeroedHscPlayer player(&silent);
  if (!LoadSong(*player, song.bytes, song.size)) return 0;
  long ticks = 0;
  while (player->update() && ticks < 20 * 60 * 19) ++ticks;
  return ticks;
}

// One pass and two seconds past the wrap, mono 16-bit.
std::vector<short> Render(SongEntry song, Emulator emulator) {
  std::unique_ptr<Copl> opl;
  if (emulator == Emulator::kWoody) {
    opl = std::make_unique<CWemuopl>(kRate, true, false);
  } else {
    opl = std::make_unique<CTemuopl>(kRate, true, false);
  }
  // From zeroed memory, as the reader's player starts: on the stack its
  // first writes, and so the peaks, would change from run to run.
  ZeroedHscPlayer player(opl.get());
  if (!LoadSong(*player, song.bytes, song.size)) return {};
  const long ticks = LoopTicks(song) + static_cast<long>(2 * kTicksPerSecond);
  std::vector<short> out;
  out.reserve(static_cast<std::size_t>(ticks / kTicksPerSecond * kRate) + kRate);
  std::vector<short> block(4096);
  double frames_left = 0;
  for (long t = 0; t < ticks; ++t) {
    player->update();
    frames_left += kRate / kTicksPerSecond;
    int frames = static_cast<int>(frames_left);
    frames_left -= frames;
    while (frames > 0) {
      int n = std::min<int>(frames, static_cast<int>(block.size()));
      opl->update(block.data(), n);
      out.insert(out.end(), block.begin(), block.begin() + n);
      frames -= n;
    }
  }
  return out;
}

double Db(double ratio) { return 20 * std::log10(std::max(ratio, 1e-9)); }

double PeakDbfs(const std::vector<short> &s) {
  int peak = 0;
  for (short v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
  return Db(peak / 32768.0);
}

double RmsDbfs(const std::vector<short> &s, std::size_t from, std::size_t count) {
  double sum = 0;
  for (std::size_t i = from; i < from + count; ++i) sum += static_cast<double>(s[i]) * s[i];
  return Db(std::sqrt(sum / count) / 32768.0);
}

struct Case {
  int song;
  Emulator emulator;
};

void PrintTo(const Case &c, std::ostream *out) { *out << "song " << c.song << " on " << Name(c.emulator); }

class SongLevels : public testing::TestWithParam<Case> {};

TEST_P(SongLevels, PeakStaysMoreThanOneDbBelowFullScale) {
  const Case &c = GetParam();
  std::vector<short> samples = Render(SongTableEntry(c.song), c.emulator);
  ASSERT_GT(samples.size(), static_cast<std::size_t>(40 * kRate));
  const double peak = PeakDbfs(samples);
  RecordProperty("peak_dbfs", std::to_string(peak));
  std::cout << "song " << c.song << " on " << Name(c.emulator) << ": peak " << peak << " dBFS, rms "
            << RmsDbfs(samples, 0, samples.size()) << " dBFS\n";
  EXPECT_LT(peak, -1.0);
}

// A silent second means a pattern lost its notes or the wrap left a gap.
TEST_P(SongLevels, NeverFallsSilentForASecond) {
  const Case &c = GetParam();
  std::vector<short> samples = Render(SongTableEntry(c.song), c.emulator);
  ASSERT_GT(samples.size(), static_cast<std::size_t>(kRate));
  for (std::size_t from = 0; from + kRate <= samples.size(); from += kRate / 4) {
    ASSERT_GT(RmsDbfs(samples, from, kRate), -45.0)
        << "song " << c.song << " is nearly silent from " << from / double(kRate) << " s";
  }
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (int n = 0; n < kSongCount; ++n) {
    for (Emulator e : {Emulator::kWoody, Emulator::kSatohSingleChip}) cases.push_back({n, e});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Songs, SongLevels, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<Case> &info) {
                           return "Song" + std::to_string(info.param.song) + Name(info.param.emulator);
                         });

TEST(SongLoudness, TheFiveSongsAreWithinThreeDbOfEachOther) {
  std::vector<double> rms;
  for (int n = 0; n < kSongCount; ++n) {
    std::vector<short> samples = Render(SongTableEntry(n), Emulator::kWoody);
    ASSERT_FALSE(samples.empty()) << "song " << n;
    rms.push_back(RmsDbfs(samples, 0, samples.size()));
    std::cout << "song " << n << ": rms " << rms.back() << " dBFS (Woody)\n";
  }
  auto [low, high] = std::minmax_element(rms.begin(), rms.end());
  EXPECT_LE(*high - *low, 3.0) << "loudest song " << high - rms.begin() << ", quietest "
                               << low - rms.begin();
}

}  // namespace
