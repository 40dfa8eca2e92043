// How a song comes out of the chip, measured as a listener would hear it:
// loudness over the whole pass and in 2-second windows, each section (order
// position) against the others, each channel alone while it sounds, the
// lead against the pads and the drums, and the energy by band.
//
//   music_song_measure SONG.hsc NAME [lead=C] [pads=LIST] [drums=LIST]
//
// prints one row of each of the tables bench/music/measure-songs assembles.
// The seam is the level of the two seconds after the wrap against the two
// before it; volumes (Ax, Bx, Cx) and instrument changes are counted in the
// stored patterns the order list plays.
// A channel's level is its own gated loudness, played alone, against the
// whole song's; "lead - pads" takes the loudest pad channel, "drums - lead"
// the quietest drum channel; "kit - lead" the drum channels together.
// Loudness is ITU-R BS.1770 (K-weighted; "gated" is its integrated loudness
// with the -70 LUFS and -10 LU gates over 400 ms blocks), on Nuked, the
// reader's emulator; the peak is also taken on the single-chip Satoh
// emulator, the loudest AdPlug has.
#include <adplug/hsc.h>
#include <adplug/silentopl.h>
#include <adplug/temuopl.h>
#include <adplug/wemuopl.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kit.h"
#include "song_layout.h"
#include "song_render.h"
#include "song_stream.h"
#include "spectrum.h"

namespace {

constexpr double kRate = kMusicRate;
constexpr double kTickFrames = kRate / 18.2;

using Samples = std::vector<double>;  // mono, full scale 1

Samples RenderNuked(const std::vector<std::uint8_t> &song, std::uint64_t frames) {
  Samples mono;
  mono.reserve(frames);
  RenderSong(song.data(), frames, [&](const std::int16_t *s, int n) {
    for (int i = 0; i < n; ++i) mono.push_back(s[i * kMusicChannels] / 32768.0);
    return true;
  });
  return mono;
}

// The peak on the single-chip Satoh emulator, or on Woody's.
double PeakDb(const std::vector<std::uint8_t> &song, std::size_t size, std::uint64_t ticks,
              double *at_seconds = nullptr, bool woody = false) {
  CTemuopl satoh(kMusicRate, true, false);
  CWemuopl woody_chip(kMusicRate, true, false);
  Copl &opl = woody ? static_cast<Copl &>(woody_chip) : satoh;
  ZeroedHscPlayer player(&opl);
  if (!LoadSong(*player, song.data(), size)) return 0;
  std::vector<short> block(4096);
  double left = 0;
  int peak = 0;
  std::uint64_t done = 0;
  for (std::uint64_t t = 0; t < ticks; ++t) {
    player->update();
    left += kTickFrames;
    for (int frames = static_cast<int>(left); frames > 0;) {
      const int n = std::min<int>(frames, static_cast<int>(block.size()));
      opl.update(block.data(), n);
      for (int i = 0; i < n; ++i) {
        const int v = std::abs(static_cast<int>(block[i]));
        if (v > peak && at_seconds) *at_seconds = double(done + static_cast<std::uint64_t>(i)) / kRate;
        peak = std::max(peak, v);
      }
      done += static_cast<std::uint64_t>(n);
      frames -= n;
      left -= n;
    }
  }
  return 20 * std::log10(std::max(peak, 1) / 32768.0);
}

// The order position each tick plays, as the player walks the song.
std::vector<int> TickPositions(const std::vector<std::uint8_t> &song, std::size_t size, std::uint64_t ticks) {
  CSilentopl silent;
  ZeroedHscPlayer player(&silent);
  std::vector<int> positions;
  if (!LoadSong(*player, song.data(), size)) return positions;
  int current = 0;
  for (std::uint64_t t = 0; t < ticks; ++t) {
    const unsigned order = player->getorder(), row = player->getrow();
    player->update();
    if (player->getorder() != order || player->getrow() != row) current = static_cast<int>(order);
    positions.push_back(current);
  }
  return positions;
}

// The K filter of BS.1770 (a high shelf, then a high pass), for any rate.
struct Biquad {
  double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
  double operator()(double x) {
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

Samples KWeighted(const Samples &in) {
  const double pi = std::acos(-1.0);
  double k = std::tan(pi * 1681.974450955533 / kRate), q = 0.7071752369554196;
  const double vh = std::pow(10.0, 3.999843853973347 / 20), vb = std::pow(vh, 0.4996667741545416);
  double a0 = 1 + k / q + k * k;
  Biquad shelf{(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
               2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
  k = std::tan(pi * 38.13547087602444 / kRate);
  q = 0.5003270373238773;
  a0 = 1 + k / q + k * k;
  Biquad high{1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
  Samples out(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) out[i] = high(shelf(in[i]));
  return out;
}

double MeanSquare(const Samples &s, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += s[i] * s[i];
  return to > from ? sum / double(to - from) : 0;
}

double Lufs(double mean_square) { return -0.691 + Db(mean_square); }

// Integrated loudness: 400 ms blocks every 100 ms, the -70 LUFS gate, then
// the gate 10 LU under the mean of the blocks that passed. So a part is
// measured while it sounds, not over its rests.
double GatedLufs(const Samples &k) {
  const std::size_t block = static_cast<std::size_t>(0.4 * kRate), hop = block / 4;
  std::vector<double> powers;
  for (std::size_t at = 0; at + block <= k.size(); at += hop) powers.push_back(MeanSquare(k, at, at + block));
  auto mean_over = [&](double gate) {
    double sum = 0;
    int n = 0;
    for (double p : powers)
      if (Lufs(p) > gate) sum += p, ++n;
    return n ? sum / n : 0.0;
  };
  const double relative = Lufs(mean_over(-70)) - 10;
  return Lufs(mean_over(relative));
}


// Shares of the energy under 150 Hz, to 600 Hz, to 2 kHz, to 6 kHz, above.
std::vector<double> Bands(const Samples &s) {
  const std::vector<double> edges = {150, 600, 2000, 6000, 1e9};
  std::vector<double> energy(edges.size(), 0);
  constexpr std::size_t kN = 4096;
  const double pi = std::acos(-1.0);
  std::vector<std::complex<double>> frame(kN);
  for (std::size_t at = 0; at + kN <= s.size(); at += kN) {
    for (std::size_t i = 0; i < kN; ++i) frame[i] = s[at + i] * (0.5 - 0.5 * std::cos(2 * pi * double(i) / kN));
    Fft(frame);
    for (std::size_t bin = 1; bin < kN / 2; ++bin) {
      const double hz = double(bin) * kRate / kN;
      const std::size_t band = static_cast<std::size_t>(
          std::lower_bound(edges.begin(), edges.end(), hz) - edges.begin());
      energy[band] += std::norm(frame[bin]);
    }
  }
  double total = 0;
  for (double e : energy) total += e;
  for (double &e : energy) e = total > 0 ? 100 * e / total : 0;
  return energy;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[static_cast<std::size_t>(p * double(v.size() - 1) + 0.5)];
}

ChannelSet Channels(const std::string &list) {
  const auto set = ParseChannels(list, nullptr);
  if (!set) {
    std::fprintf(stderr, "music_song_measure: bad channel list '%s'\n", list.c_str());
    std::exit(64);
  }
  return *set;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: music_song_measure SONG.hsc NAME [lead=C] [pads=LIST] [drums=LIST]\n");
    return 64;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<std::uint8_t> song(std::istreambuf_iterator<char>(in), {});
  if (song.size() < kMinSongBytes || song.size() > kMaxSongBytes) {
    std::fprintf(stderr, "music_song_measure: %s: not a song\n", argv[1]);
    return 1;
  }
  const std::size_t size = song.size();
  song.resize(kMaxSongBytes, 0);
  ChannelSet lead = 0, pads = 0, drums = 0;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t eq = arg.find('=');
    const std::string key = arg.substr(0, eq), value = eq == std::string::npos ? "" : arg.substr(eq + 1);
    (key == "lead" ? lead : key == "pads" ? pads : drums) = Channels(value);
  }

  const std::uint64_t ticks = PassTicks(song.data());
  const std::uint64_t frames = FramesForTicks(ticks);
  Samples mix = RenderNuked(song, frames + static_cast<std::uint64_t>(2 * kRate));
  // The seam: the two seconds after the wrap against the two before it.
  const std::size_t two_s = static_cast<std::size_t>(2 * kRate);
  const double seam = Db(MeanSquare(mix, frames, frames + two_s)) - Db(MeanSquare(mix, frames - two_s, frames));
  mix.resize(frames);
  const Samples k = KWeighted(mix);
  double peak = 0;
  for (double v : mix) peak = std::max(peak, std::abs(v));
  const double rms = Db(MeanSquare(mix, 0, mix.size()));
  const double peak_db = 20 * std::log10(std::max(peak, 1e-9));

  std::vector<double> windows;
  const std::size_t two = static_cast<std::size_t>(2 * kRate);
  for (std::size_t at = 0; at + two <= k.size(); at += two) windows.push_back(Lufs(MeanSquare(k, at, at + two)));
  const auto [quiet_w, loud_w] = std::minmax_element(windows.begin(), windows.end());

  // Sections: each order position's loudness over all the times it plays.
  const std::vector<int> positions = TickPositions(song, size, ticks);
  std::vector<double> sum(64, 0), count(64, 0);
  for (std::size_t t = 0; t < positions.size(); ++t) {
    const auto from = static_cast<std::size_t>(double(t) * kTickFrames);
    const auto to = std::min(k.size(), static_cast<std::size_t>(double(t + 1) * kTickFrames));
    for (std::size_t i = from; i < to; ++i) sum[positions[t]] += k[i] * k[i];
    count[positions[t]] += double(to - from);
  }
  int quiet = -1, loud = -1;
  std::vector<double> section(64, 0);
  for (int p = 0; p < 64; ++p) {
    if (count[p] < 4 * kRate) continue;  // a bar or two is no section
    section[p] = Lufs(sum[p] / count[p]);
    if (quiet < 0 || section[p] < section[quiet]) quiet = p;
    if (loud < 0 || section[p] > section[loud]) loud = p;
  }
  auto pattern_at = [&](int p) { return static_cast<int>(song[kOrderListOffset + p]); };

  auto stem = [&](ChannelSet alone) {
    return GatedLufs(KWeighted(RenderNuked(WithoutChannels(song.data(), size, kAllChannels & ~alone), frames)));
  };
  const double whole = GatedLufs(k);
  std::vector<double> level(kChannels);
  std::string channels;
  for (int c = 0; c < kChannels; ++c) {
    level[c] = stem(1u << c) - whole;
    char cell[32];
    std::snprintf(cell, sizeof cell, " %.1f |", level[c]);
    channels += cell;
  }
  // The lead against the loudest pad, and the quietest drum against the lead.
  std::string balance = " - | - | - |";
  if (lead && pads && drums) {
    double l = -200, p = -200, d = 200;
    for (int c = 0; c < kChannels; ++c) {
      if (lead >> c & 1) l = std::max(l, level[c]);
      if (pads >> c & 1) p = std::max(p, level[c]);
      if (drums >> c & 1) d = std::min(d, level[c]);
    }
    const double kit = stem(drums) - whole;
    char cell[64];
    std::snprintf(cell, sizeof cell, " %+.1f | %+.1f | %+.1f |", l - p, d - l, kit - l);
    balance = cell;
  }
  const std::vector<double> bands = Bands(mix);
  std::vector<bool> played(kMaxPatterns, false);
  for (int p = 0; p < kOrderListBytes && song[kOrderListOffset + p] != kOrderEnd; ++p)
    if (!(song[kOrderListOffset + p] & kOrderJump)) played[song[kOrderListOffset + p]] = true;
  int volumes = 0, changes = 0;
  for (int p = 0; p < kMaxPatterns; ++p) {
    if (!played[p]) continue;
    for (int row = 0; row < kRows; ++row) {
      for (int c = 0; c < kChannels; ++c) {
        const std::uint8_t *cell = song.data() + CellOffset(p, row, c);
        if (cell[0] & kInstrumentChange) ++changes;
        else if (cell[1] >> 4 >= 0xA && cell[1] >> 4 <= 0xC) ++volumes;
      }
    }
  }

  std::printf("levels | %s | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f / %.1f | %.1f |%s %.1f (%d:%d) / %.1f (%d:%d) | %.1f |\n",
              argv[2], whole, rms, peak_db, PeakDb(song, size, ticks), peak_db - rms,
              Percentile(windows, 0.1), Percentile(windows, 0.9), *quiet_w, *loud_w,
              Percentile(windows, 0.9) - Percentile(windows, 0.1), balance.c_str(), section[quiet], quiet,
              pattern_at(quiet), section[loud], loud, pattern_at(loud), section[loud] - section[quiet]);
  std::printf("channels | %s |%s\n", argv[2], channels.c_str());
  double at = 0;
  const double satoh = PeakDb(song, size, ticks, &at);
  std::string peaks;
  for (int c = 0; c < kChannels; ++c) {
    char cell[32];
    std::snprintf(cell, sizeof cell, " %.1f |", PeakDb(WithoutChannels(song.data(), size, kAllChannels & ~(1u << c)), size, ticks));
    peaks += cell;
  }
  std::printf("peaks | %s | %.1f at %.2f s |%s\n", argv[2], satoh, at, peaks.c_str());
  std::printf("bands | %s | %.1f | %.1f | %.1f | %.1f | %.1f |\n", argv[2], bands[0], bands[1], bands[2], bands[3],
              bands[4]);
  std::printf("chip | %s | %.1f | %.1f | %.1f / %.1f | %.1f | %.1f | %+.1f | %d | %d |\n", argv[2], rms, peak_db,
              PeakDb(song, size, ticks, nullptr, true), satoh, bands[3], bands[4], seam, volumes, changes);
  return 0;
}
