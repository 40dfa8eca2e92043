// The song choice: one number 0..4 per run, from the time of day.
#pragma once

#include <cstdint>
#include <ctime>

// The seed for a time of day: hundredths of a second since midnight.
std::uint32_t SongSeed(int hours, int minutes, int seconds, int hundredths);
// The seed for a moment (seconds since the epoch and the nanoseconds into
// that second), in local time.
std::uint32_t SongSeedAt(std::time_t seconds, long nanoseconds);
// The song number that seed draws, uniform in 0..kSongCount-1.
int DrawSongNumber(std::uint32_t seed);
// Seeds from the time of day now and draws a song number, uniform in 0..4.
int ChooseSongNumber();
