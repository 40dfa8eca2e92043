#include "song_render.h"

#include <adplug/hsc.h>
#include <adplug/silentopl.h>

#include <cmath>
#include <memory>

#include "exit_guard.h"
#include "kit.h"
#include "player.h"
#include "song_bytes.h"
#include "song_stream.h"

std::uint64_t PassTicks(const std::uint8_t *song) {
  // A separate player on a silent chip only counts; the 57 KB it holds is
  // why it lives on the heap and not in the kit.
  CSilentopl silent;
  auto counter = std::make_unique<ChscPlayer>(&silent);
  if (!LoadSong(*counter, song, SongSize(song))) return 0;
  const std::uint64_t limit = static_cast<std::uint64_t>(600 * counter->getrefresh());
  std::uint64_t ticks = 0;
  while (ticks < limit && counter->update()) ++ticks;
  return ticks;
}

std::uint64_t FramesForTicks(std::uint64_t ticks) {
  // The kit's own float step, so the count ends where the next tick starts.
  return static_cast<std::uint64_t>(std::ceil(static_cast<float>(ticks) * (kMusicRate / 18.2f)));
}

std::vector<std::int16_t> RenderSong(const std::uint8_t *song, std::uint64_t frames) {
  static Player player;
  UsePlayerOutput(OfflineOutput());
  PlayerInit(player);
  PlayerSelectSong(player, song);
  PlayerStart(player);
  std::vector<std::int16_t> audio(frames * kMusicChannels);
  constexpr std::uint64_t kChunk = 1024;  // what the device asks for at a time
  for (std::uint64_t done = 0; done < frames; done += kChunk)
    KitRender(audio.data() + done * kMusicChannels, static_cast<int>(std::min(kChunk, frames - done)));
  PlayerDone(player);
  RunExitHooks();
  return audio;
}

namespace {

void Put(std::string &out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

}  // namespace

std::string WavBytes(const std::vector<std::int16_t> &audio) {
  const std::uint32_t data_bytes = static_cast<std::uint32_t>(audio.size() * 2);
  std::string out = "RIFF";
  Put(out, 36 + data_bytes, 4);
  out += "WAVEfmt ";
  Put(out, 16, 4);
  Put(out, 1, 2);  // PCM
  Put(out, kMusicChannels, 2);
  Put(out, kMusicRate, 4);
  Put(out, kMusicRate * kMusicChannels * 2, 4);
  Put(out, kMusicChannels * 2, 2);
  Put(out, 16, 2);
  out += "data";
  Put(out, data_bytes, 4);
  for (std::int16_t s : audio) Put(out, static_cast<std::uint16_t>(s), 2);
  return out;
}
