#include "song_bytes.h"

#include <algorithm>
#include <array>

#include "songs.h"

namespace {

// Where an order entry sends play, as the loader leaves it: entries whose
// pattern or target is past 49 are turned into the end marker.
bool IsEnd(std::uint8_t entry) { return entry == kOrderEnd || (entry & ~kOrderJump) >= kMaxPatterns; }
bool IsJump(std::uint8_t entry) { return (entry & kOrderJump) != 0; }

}  // namespace

std::size_t SongBytesReached(const std::uint8_t *song) {
  const std::uint8_t *order = song + kOrderListOffset;
  std::array<bool, kMaxPatterns> seen{};
  std::array<int, kMaxPatterns> pending{};
  int pending_count = 0;
  auto reach = [&](int position) {
    position %= kMaxPatterns;
    if (!seen[position]) {
      seen[position] = true;
      pending[pending_count++] = position;
    }
  };
  // The loader also ends the song at a jump whose target is not below the
  // pattern count, so jump targets count like patterns here.
  int highest = 0;
  reach(0);
  while (pending_count > 0) {
    const int position = pending[--pending_count];
    const std::uint8_t entry = order[position];
    if (IsEnd(entry)) {
      reach(0);
      continue;
    }
    const int target = entry & ~kOrderJump;
    highest = std::max(highest, target);
    if (IsJump(entry)) {
      reach(target);
      continue;
    }
    reach(position + 1);
    const std::uint8_t *cell = song + kPatternOffset + kPatternBytes * target;
    for (int i = 0; i < kPatternBytes; i += 2) {
      const std::uint8_t note = cell[i], effect = cell[i + 1];
      // A cell that changes instrument holds the instrument, not an effect.
      // Dx continues at position x + 1.
      if (!(note & kInstrumentChange) && (effect & 0xF0) == 0xD0) reach((effect & 0x0F) + 1);
    }
  }
  return static_cast<std::size_t>(kPatternOffset + kPatternBytes * (highest + 1));
}

std::size_t SongSize(const std::uint8_t *song) {
  for (int number = 0; number < kSongCount; ++number) {
    const SongEntry entry = SongTableEntry(number);
    if (entry.bytes == song) return entry.size;
  }
  return SongBytesReached(song);
}
