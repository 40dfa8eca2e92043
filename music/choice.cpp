// Placeholder until the music player lands.
#include <ctime>
#include <random>

#include "songs.h"

int ChooseSongNumber() {
  std::minstd_rand generator(static_cast<unsigned>(std::time(nullptr)));
  return static_cast<int>(generator() % kSongCount);
}
