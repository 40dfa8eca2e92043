// The five built-in songs, back to back in the program image.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kSongCount = 5;

struct SongEntry {
  const std::uint8_t *bytes;
  std::size_t size;
};

// Song 0..4.
SongEntry SongTableEntry(int number);
// Seeds from the time of day and draws a song number, uniform in 0..4.
int ChooseSongNumber();
