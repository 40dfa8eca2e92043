// Where a song's bytes end. A song is handed over as a bare pointer, so its
// size has to be found from what the pointer leads to.
#pragma once

#include <cstddef>
#include <cstdint>

#include "song_layout.h"

// Bytes from the song's start to the end of the last pattern that play can
// reach from position 0 (following order entries, jump entries and position
// jumps in the patterns played); entries after the end marker are not read.
std::size_t SongBytesReached(const std::uint8_t *song);
// The size to load song with: its song-table size when it is a built-in song,
// otherwise the bytes its order list reaches.
std::size_t SongSize(const std::uint8_t *song);
