// Compares two 16-bit PCM WAV renders of one song (say, tavrin-render's and
// adplay's): lengths, whether the samples are the same, and whether the same
// notes sound at the same times: second by second, the shift that lines
// the two waves up best, and how well they match there.
//
//   music_wav_compare A.wav B.wav
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Wav {
  int channels = 0, rate = 0;
  std::vector<std::int16_t> samples;  // first channel only
};

std::uint32_t Le(const std::string &b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

bool Read(const char *path, Wav &wav) {
  std::ifstream in(path, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(in)), {});
  if (b.size() < 12 || b.compare(0, 4, "RIFF") || b.compare(8, 4, "WAVE")) return false;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    const std::uint32_t size = Le(b, at + 4, 4);
    if (id == "fmt ") {
      wav.channels = Le(b, at + 10, 2);
      wav.rate = Le(b, at + 12, 4);
    } else if (id == "data") {
      const std::size_t n = std::min<std::size_t>(size, b.size() - at - 8) / 2;
      for (std::size_t i = 0; i < n; i += wav.channels)
        wav.samples.push_back(static_cast<std::int16_t>(Le(b, at + 8 + 2 * i, 2)));
      return wav.channels > 0;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

// For each second, the shift of B against A (within +-max_lag frames) that
// makes an 8192-frame stretch of them most alike, and how alike (normalised
// correlation, 1 = the same wave).
struct Alignment {
  long lag;
  double correlation;
};

std::vector<Alignment> Align(const std::vector<std::int16_t> &a, const std::vector<std::int16_t> &b, int rate,
                             long max_lag) {
  constexpr long kStretch = 8192;
  std::vector<Alignment> out;
  const long n = static_cast<long>(std::min(a.size(), b.size()));
  for (long at = max_lag; at + kStretch + max_lag < n; at += rate) {
    double ea = 0;
    for (long i = 0; i < kStretch; ++i) ea += double(a[at + i]) * a[at + i];
    if (ea < kStretch * 32768.0 * 32768 * 1e-6) continue;  // below -60 dBFS: nothing to line up
    Alignment best{0, -2};
    for (long lag = -max_lag; lag <= max_lag; ++lag) {
      double ab = 0, eb = 0;
      for (long i = 0; i < kStretch; ++i) {
        ab += double(a[at + i]) * b[at + lag + i];
        eb += double(b[at + lag + i]) * b[at + lag + i];
      }
      const double c = eb > 0 ? ab / std::sqrt(ea * eb) : 0;
      if (c > best.correlation) best = {lag, c};
    }
    out.push_back(best);
  }
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  Wav a, b;
  if (argc != 3 || !Read(argv[1], a) || !Read(argv[2], b)) {
    std::fputs("usage: music_wav_compare A.wav B.wav (16-bit PCM)\n", stderr);
    return 2;
  }
  std::printf("A: %zu frames (%.3f s), %d ch, %d Hz\n", a.samples.size(), double(a.samples.size()) / a.rate,
              a.channels, a.rate);
  std::printf("B: %zu frames (%.3f s), %d ch, %d Hz\n", b.samples.size(), double(b.samples.size()) / b.rate,
              b.channels, b.rate);
  const std::size_t n = std::min(a.samples.size(), b.samples.size());
  std::size_t same = 0;
  long first_difference = -1;
  double diff_energy = 0, energy = 0;
  int max_diff = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int d = a.samples[i] - b.samples[i];
    if (d == 0) ++same;
    else if (first_difference < 0) first_difference = static_cast<long>(i);
    max_diff = std::max(max_diff, std::abs(d));
    diff_energy += double(d) * d;
    energy += double(a.samples[i]) * a.samples[i];
  }
  std::printf("common %zu frames: %.2f %% samples equal, first difference at frame %ld, largest %d,\n", n,
              100.0 * same / n, first_difference, max_diff);
  if (diff_energy == 0)
    std::printf("  the common frames are identical\n");
  else
    std::printf("  difference %.1f dB below the signal\n", 10 * std::log10(energy / diff_energy));
  // Trailing frames of the longer file: are they silent?
  const Wav &longer = a.samples.size() > b.samples.size() ? a : b;
  int tail_peak = 0;
  for (std::size_t i = n; i < longer.samples.size(); ++i) tail_peak = std::max(tail_peak, std::abs(int(longer.samples[i])));
  std::printf("  the longer file's last %zu frames peak at %d\n", longer.samples.size() - n, tail_peak);

  const auto aligned = Align(a.samples, b.samples, a.rate, 400);
  long lag_min = 0, lag_max = 0;
  double worst = 1, sum = 0;
  for (const Alignment &al : aligned) {
    lag_min = std::min(lag_min, al.lag);
    lag_max = std::max(lag_max, al.lag);
    worst = std::min(worst, al.correlation);
    sum += al.correlation;
  }
  std::printf("per sounding second (%zu): B best matches A shifted by %ld..%ld frames (%.2f..%.2f ms),\n", aligned.size(),
              lag_min, lag_max, 1000.0 * lag_min / a.rate, 1000.0 * lag_max / a.rate);
  std::printf("  correlation there: mean %.4f, worst %.4f\n", aligned.empty() ? 0 : sum / aligned.size(), worst);
  return 0;
}
