// Measures the four OPL2 emulators that AdPlug ships, for choosing the one the
// kit plays through: CPU time to render a song, and how far each one's sound
// is from Nuked's (the cycle-exact one), in level, envelope and spectrum.
//
//   music_emulator_compare [song.hsc] [seconds]
#include <adplug/emuopl.h>
#include <adplug/hsc.h>
#include <adplug/kemuopl.h>
#include <adplug/nemuopl.h>
#include <adplug/temuopl.h>
#include <adplug/wemuopl.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "song_stream.h"
#include "spectrum.h"

namespace {

constexpr int kRate = 44100;

struct Candidate {
  const char *name;
  int channels;
  std::function<std::unique_ptr<Copl>()> make;
};

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// Renders with the same tick rule as the kit; returns the first channel.
std::vector<float> Render(const Candidate &c, const std::vector<std::uint8_t> &song, double seconds,
                          double *cpu) {
  auto opl = c.make();
  ChscPlayer hsc(opl.get());
  if (!LoadSong(hsc, song.data(), song.size())) {
    std::fprintf(stderr, "song does not load\n");
    std::exit(2);
  }
  const long total = static_cast<long>(seconds * kRate);
  std::vector<short> buffer(1024 * c.channels);
  std::vector<float> out;
  out.reserve(total);
  double frames_to_tick = 0;
  const double start = CpuSeconds();
  for (long done = 0; done < total;) {
    int frames = static_cast<int>(std::min<long>(1024, total - done));
    short *p = buffer.data();
    for (int left = frames; left > 0;) {
      if (frames_to_tick <= 0) {
        hsc.update();
        frames_to_tick += kRate / hsc.getrefresh();
      }
      int n = std::min(left, static_cast<int>(std::ceil(frames_to_tick)));
      opl->update(p, n);
      p += n * c.channels;
      left -= n;
      frames_to_tick -= n;
    }
    for (int i = 0; i < frames; ++i) out.push_back(buffer[i * c.channels] / 32768.0f);
    done += frames;
  }
  *cpu = CpuSeconds() - start;
  return out;
}

double RmsDb(const std::vector<float> &x) {
  double s = 0;
  for (float v : x) s += double(v) * v;
  return Db(s / x.size());
}

// Energy envelope in 1 ms windows, in dB.
std::vector<double> Envelope(const std::vector<float> &x, int window) {
  std::vector<double> env;
  for (std::size_t i = 0; i + window <= x.size(); i += window) {
    double s = 0;
    for (int k = 0; k < window; ++k) s += double(x[i + k]) * x[i + k];
    env.push_back(Db(s / window));
  }
  return env;
}

// The lag (in windows) that best lines the candidate's envelope up with the reference's.
int BestLag(const std::vector<double> &ref, const std::vector<double> &cand, int max_lag) {
  int best = 0;
  double best_err = 1e300;
  for (int lag = -max_lag; lag <= max_lag; ++lag) {
    double err = 0;
    for (std::size_t i = max_lag; i + max_lag < ref.size(); ++i) err += std::abs(ref[i] - cand[i + lag]);
    if (err < best_err) best_err = err, best = lag;
  }
  return best;
}


std::vector<double> SpectrumDb(const std::vector<float> &x, std::size_t at, int n) {
  std::vector<std::complex<double>> a(n);
  for (int i = 0; i < n; ++i) a[i] = x[at + i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1)));
  Fft(a);
  std::vector<double> s(n / 2);
  for (int i = 0; i < n / 2; ++i) s[i] = Db(std::norm(a[i]));
  return s;
}

struct Distance {
  double level_db, envelope_db, spectrum_db, lag_ms;
};

Distance Compare(const std::vector<float> &ref, const std::vector<float> &cand) {
  Distance d{};
  d.level_db = RmsDb(cand) - RmsDb(ref);
  const int window = kRate / 1000;
  auto er = Envelope(ref, window), ec = Envelope(cand, window);
  const int lag = BestLag(er, ec, 20);
  d.lag_ms = lag;
  double sum = 0;
  int count = 0;
  for (std::size_t i = 20; i + 20 < er.size(); ++i) {
    if (er[i] < -60 && ec[i + lag] < -60) continue;
    sum += std::abs(er[i] - (ec[i + lag] - d.level_db));
    ++count;
  }
  d.envelope_db = count ? sum / count : 0;
  // Spectra of 4096-frame blocks, up to 11 kHz, where the reference is above -70 dB.
  const int n = 4096;
  const long shift = static_cast<long>(lag) * window;
  sum = 0;
  count = 0;
  for (std::size_t at = n; at + 2 * n < ref.size(); at += n) {
    auto sr = SpectrumDb(ref, at, n), sc = SpectrumDb(cand, at + shift, n);
    const double top = *std::max_element(sr.begin(), sr.end());
    for (int k = 1; k < n * 11000 / kRate; ++k) {
      if (sr[k] < top - 70) continue;
      sum += std::abs(sr[k] - (sc[k] - d.level_db));
      ++count;
    }
  }
  d.spectrum_db = count ? sum / count : 0;
  return d;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string path = argc > 1 ? argv[1] : TAVRIN_SHARED_DIR "/reference/smkerem.hsc";
  const double seconds = argc > 2 ? std::atof(argv[2]) : 60;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> song((std::istreambuf_iterator<char>(in)), {});
  if (song.empty()) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 2;
  }
  const std::vector<Candidate> candidates = {
      {"nuked (CNemuopl)", 2, [] { return std::make_unique<CNemuopl>(kRate); }},
      {"woody (CWemuopl)", 1, [] { return std::make_unique<CWemuopl>(kRate, true, false); }},
      {"satoh (CTemuopl)", 1, [] { return std::make_unique<CTemuopl>(kRate, true, false); }},
      {"ken (CKemuopl)", 1, [] { return std::make_unique<CKemuopl>(kRate, true, false); }},
  };
  std::vector<float> reference;
  std::printf("%s, %.0f s at %d Hz, against nuked\n", path.c_str(), seconds, kRate);
  std::printf("%-18s %10s %9s %10s %10s %8s\n", "emulator", "cpu s/min", "level dB", "envelope", "spectrum",
              "lag ms");
  for (const auto &c : candidates) {
    std::vector<double> cpu;
    std::vector<float> audio;
    for (int run = 0; run < 5; ++run) {
      double t;
      audio = Render(c, song, seconds, &t);
      cpu.push_back(t);
    }
    std::sort(cpu.begin(), cpu.end());
    if (reference.empty()) reference = audio;
    const Distance d = Compare(reference, audio);
    std::printf("%-18s %10.3f %9.2f %10.2f %10.2f %8.0f\n", c.name, cpu[2] * 60 / seconds, d.level_db,
                d.envelope_db, d.spectrum_db, d.lag_ms);
  }
}
