// The five built-in songs, back to back in the program image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr int kSongCount = 5;

struct SongEntry {
  const std::uint8_t *bytes;
  std::size_t size;
};

// Song 0..4; no song (null, 0) for any other number.
SongEntry SongTableEntry(int number);

// Song 0..4's title, as its score names it.
extern const std::string_view kSongTitles[kSongCount];
