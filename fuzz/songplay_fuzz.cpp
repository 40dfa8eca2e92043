// The playability check on any song file, and the player on what it lets
// through. Checked: the check reads nothing past the file (a heap block of
// exactly its size); a refusal says why, and the same with or without asking;
// a song it lets through names no pattern past the file's end, loads, plays
// 2,000 ticks (about two minutes) without a fault, and starts on the reader's
// kit, given as the render tool gives it (padded with zeros to the largest
// song), which makes the same check.
#include <adplug/hsc.h>
#include <adplug/silentopl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "kit.h"
#include "song_bytes.h"
#include "song_layout.h"
#include "song_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::vector<std::uint8_t> song(data, data + size);
  std::string why;
  const bool can_play = SongCanPlay(song.data(), song.size(), &why);
  FUZZ_CHECK(SongCanPlay(song.data(), song.size(), nullptr) == can_play);
  if (!can_play) {
    FUZZ_CHECK(!why.empty());
    return 0;
  }
  FUZZ_CHECK(SongBytesReached(song.data()) <= song.size(),
             std::to_string(SongBytesReached(song.data())) + " bytes reached of " +
                 std::to_string(song.size()));

  CSilentopl silent;
  auto player = std::make_unique<ChscPlayer>(&silent);
  FUZZ_CHECK(LoadSong(*player, song.data(), song.size()));
  for (int tick = 0; tick < 2000; ++tick) player->update();

  std::vector<std::uint8_t> padded = song;
  padded.resize(kMaxSongBytes, 0);
  KitStart(padded.data());
  FUZZ_CHECK(KitSounding());
  std::int16_t audio[1024 * kMusicChannels];
  KitRender(audio, 1024);
  FUZZ_CHECK(KitTicks() >= 1);
  KitSilence();
  return 0;
}
