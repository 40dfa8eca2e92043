// Renders a song the way adplay's disk writer times it, on the kit's chip, to
// show that adplay and tavrin-render differ only in when the ticks fall.
// adplay keeps a whole-number counter in units of 1/18.2 frame, truncates
// 18.2 x frames at each step and renders in steps rounded up to 4 frames, so
// and cuts a step at the end of each 512-frame buffer, so its first tick
// comes after 4 frames and the later ones drift by the truncations;
// the kit ticks at frame 0 and then at the exact fractional times.
//
//   music_adplay_schedule SONG.hsc OUT.wav [frames]
#include <adplug/hsc.h>
#include <adplug/nemuopl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kit.h"
#include "song_render.h"
#include "song_bytes.h"
#include "song_stream.h"

constexpr long kAdplayBuffer = 512;  // frames per buffer of its disk writer

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fputs("usage: music_adplay_schedule SONG.hsc OUT.wav [frames]\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<std::uint8_t> song((std::istreambuf_iterator<char>(in)), {});
  std::string why;
  if (!SongCanPlay(song.data(), song.size(), &why)) {
    std::fprintf(stderr, "%s: the song cannot be played: %s\n", argv[1], why.c_str());
    return 1;
  }
  song.resize(std::max(song.size(), std::size_t{kMaxSongBytes}), 0);
  const long frames = argc > 3 ? std::atol(argv[3]) : static_cast<long>(FramesForTicks(PassTicks(song.data())));
  if (frames <= 0 || static_cast<std::uint64_t>(frames) > kMaxWavFrames) return 2;

  CNemuopl chip(kMusicRate);
  ChscPlayer hsc(&chip);
  if (!LoadSong(hsc, song.data(), SongSize(song.data()))) return 1;
  std::vector<std::int16_t> audio(frames * kMusicChannels);
  std::vector<long> adplay_ticks;
  long counter = 0;  // adplay's "minicnt"
  for (long done = 0; done < frames;) {
    while (counter < 0) {
      counter += kMusicRate;
      hsc.update();
      adplay_ticks.push_back(done);
    }
    // A step ends at the tick or at the end of adplay's 512-frame buffer.
    const long to_buffer_end = std::min(frames - done, kAdplayBuffer - done % kAdplayBuffer);
    const long n = std::min(to_buffer_end, static_cast<long>(counter / hsc.getrefresh() + 4) & ~3L);
    chip.update(audio.data() + done * kMusicChannels, static_cast<int>(n));
    done += n;
    counter -= std::max(1L, static_cast<long>(hsc.getrefresh() * n));
  }
  // Where the kit's ticks fall, by its own rule.
  long worst = 0, first = adplay_ticks.empty() ? 0 : adplay_ticks[0];
  double frames_to_tick = 0;
  std::size_t k = 0;
  for (long f = 0; f < frames && k < adplay_ticks.size();) {
    if (frames_to_tick <= 0) {
      worst = std::max(worst, std::abs(adplay_ticks[k++] - f));
      frames_to_tick += kMusicRate / hsc.getrefresh();
    }
    const long n = static_cast<long>(std::ceil(frames_to_tick));
    f += n;
    frames_to_tick -= n;
  }
  std::printf("%zu ticks; adplay's first at frame %ld, the kit's at 0; at most %ld frames apart\n",
              adplay_ticks.size(), first, worst);
  std::string wav = WavHeader(static_cast<std::uint64_t>(frames));
  for (std::int16_t s : audio) {
    wav += static_cast<char>(static_cast<std::uint16_t>(s) & 0xFF);
    wav += static_cast<char>(static_cast<std::uint16_t>(s) >> 8);
  }
  std::ofstream(argv[2], std::ios::binary).write(wav.data(), static_cast<std::streamsize>(wav.size()));
  return 0;
}
