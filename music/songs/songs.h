// The five built-in songs, back to back in the program image.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kSongCount = 5;

struct SongEntry {
  const std::uint8_t *bytes;
  std::size_t size;
};

// Song 0..4; no song (null, 0) for any other number.
SongEntry SongTableEntry(int number);
