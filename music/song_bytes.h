// Where a song's bytes end, and whether the player can play them. A song is
// handed over as a bare pointer, so its size has to be found from what the
// pointer leads to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "song_layout.h"

// Bytes from the song's start to the end of the last pattern that play can
// reach from position 0 (following order entries, jump entries and position
// jumps in the patterns played); entries after the end marker are not read.
std::size_t SongBytesReached(const std::uint8_t *song);
// The size to load song with: its song-table size when it is a built-in song,
// otherwise the bytes its order list reaches.
std::size_t SongSize(const std::uint8_t *song);

// Whether AdPlug's HSC player can play the size bytes at song, as its loader
// takes them, without reading outside its tables; reads nothing past size.
// False with the reason in *why (when why is not null) for: a size the loader
// refuses; a position that play reaches (position 0 first, then every position
// the order list, its jumps and the patterns' Dx and 01 lead to) naming a
// pattern the song does not store or jumping to a position the loader would
// not keep; an end marker reached while position 0 is not a pattern; a jump
// landing on anything but a pattern; an instrument change to a number past
// the 127 in a row that plays.
bool SongCanPlay(const std::uint8_t *song, std::size_t size, std::string *why);
