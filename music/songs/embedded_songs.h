// The compiled songs, back to back in song-number order in one array; the
// definitions are written at build time by tavrin-songc --embed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "songs.h"

// Song n occupies kEmbeddedSongs[kEmbeddedSongStarts[n]] up to kEmbeddedSongStarts[n + 1].
extern const std::size_t kEmbeddedSongStarts[kSongCount + 1];
// All five songs.
extern const std::uint8_t kEmbeddedSongs[];
