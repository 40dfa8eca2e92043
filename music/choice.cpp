#include "choice.h"

#include <time.h>

#include <random>

#include "songs.h"

std::uint32_t SongSeed(int hours, int minutes, int seconds, int hundredths) {
  return static_cast<std::uint32_t>(((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths);
}

std::uint32_t SongSeedAt(std::time_t seconds, long nanoseconds) {
  tm local{};
  localtime_r(&seconds, &local);
  return SongSeed(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(nanoseconds / 10'000'000));
}

int DrawSongNumber(std::uint32_t seed) {
  std::mt19937 generator(seed);
  // The distribution rejects the generator's leftover range: no number is favoured.
  std::uniform_int_distribution<int> number(0, kSongCount - 1);
  return number(generator);
}

int ChooseSongNumber() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return DrawSongNumber(SongSeedAt(now.tv_sec, now.tv_nsec));
}
