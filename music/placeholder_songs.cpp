// Stands in for the song table until the songs are built.
#include "songs.h"

namespace {
const std::uint8_t kNoSong[1] = {0};
}

SongEntry SongTableEntry(int) { return SongEntry{kNoSong, sizeof kNoSong}; }
