// The song choice: one number 0..4 per run, from the time of day.
#pragma once

#include <cstdint>

// The seed for a time of day: hundredths of a second since midnight.
std::uint32_t SongSeed(int hours, int minutes, int seconds, int hundredths);
// The song number that seed draws, uniform in 0..kSongCount-1.
int DrawSongNumber(std::uint32_t seed);
