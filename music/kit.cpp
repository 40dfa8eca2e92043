#include "kit.h"

#include <adplug/hsc.h>
#include <adplug/nemuopl.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "song_bytes.h"
#include "song_stream.h"

namespace {

// Nuked: the most faithful of AdPlug's chips, at a cost the audio thread
// hardly notices (see bench/music).
struct Kit {
  CNemuopl chip{kMusicRate};
  ChscPlayer hsc{&chip};
  double frames_to_tick = 0;  // until the next tick; below 1, the tick is due
  bool sounding = false;
  std::atomic<std::uint64_t> ticks{0};
};

Kit kit;
std::atomic<int> volume{100};

void ScaleToVolume(std::int16_t *samples, int count) {
  const int percent = volume.load(std::memory_order_relaxed);
  if (percent == 100) return;
  for (int i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(samples[i] * percent / 100);
}

}  // namespace

void KitStart(const std::uint8_t *song) {
  kit.sounding = false;
  kit.ticks.store(0, std::memory_order_relaxed);
  kit.frames_to_tick = 0;
  // A song the player would read outside its tables on is not loaded at all.
  const std::size_t size = SongSize(song);
  if (!SongCanPlay(song, size, nullptr) || !LoadSong(kit.hsc, song, size)) {
    kit.chip.init();
    return;
  }
  kit.sounding = true;
}

void KitSilence() {
  kit.sounding = false;
  kit.chip.init();
}

bool KitSounding() { return kit.sounding; }

void KitRender(std::int16_t *out, int frames) {
  while (frames > 0) {
    if (kit.sounding && kit.frames_to_tick <= 0) {
      // The end of the song is not an end here: play wraps to position 0.
      kit.hsc.update();
      kit.ticks.fetch_add(1, std::memory_order_relaxed);
      kit.frames_to_tick += kMusicRate / kit.hsc.getrefresh();
    }
    int n = frames;
    if (kit.sounding) {
      n = std::min(n, static_cast<int>(std::ceil(kit.frames_to_tick)));
      kit.frames_to_tick -= n;
    }
    kit.chip.update(out, n);
    ScaleToVolume(out, n * kMusicChannels);
    out += n * kMusicChannels;
    frames -= n;
  }
}

void SetMusicVolume(int percent) { volume.store(std::clamp(percent, 0, 100), std::memory_order_relaxed); }

std::uint64_t KitTicks() { return kit.ticks.load(std::memory_order_relaxed); }
