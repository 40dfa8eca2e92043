// The song table over the embedded song bytes.
#include "embedded_songs.h"

SongEntry SongTableEntry(int number) {
  if (number < 0 || number >= kSongCount) return SongEntry{nullptr, 0};
  return SongEntry{kEmbeddedSongs + kEmbeddedSongStarts[number],
                   kEmbeddedSongStarts[number + 1] - kEmbeddedSongStarts[number]};
}
