// Placeholder until the songs land.
#include "songs.h"

#include <ctime>
#include <random>

namespace {
const std::uint8_t kNoSong[1] = {0};
}

SongEntry SongTableEntry(int) { return SongEntry{kNoSong, sizeof kNoSong}; }

int ChooseSongNumber() {
  std::minstd_rand generator(static_cast<unsigned>(std::time(nullptr)));
  return static_cast<int>(generator() % kSongCount);
}
