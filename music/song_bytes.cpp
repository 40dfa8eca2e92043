#include "song_bytes.h"

#include <algorithm>
#include <array>

#include "songs.h"

namespace {

constexpr std::uint8_t kEndMarker = 0xFF;

// Where an order entry sends play, as the loader leaves it: entries whose
// pattern or target is past 49 are turned into the end marker.
bool IsEnd(std::uint8_t entry) { return entry == kEndMarker || (entry & 0x7F) >= kMaxPatterns; }
bool IsJump(std::uint8_t entry) { return (entry & 0x80) != 0; }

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
    const int target = entry & 0x7F;
    highest = std::max(highest, target);
    if (IsJump(entry)) {
      reach(target);
      continue;
    }
    reach(position + 1);
    const std::uint8_t *cell = song + kPatternOffset + kPatternBytes * target;
    for (std::size_t i = 0; i < kPatternBytes; i += 2) {
      const std::uint8_t note = cell[i], effect = cell[i + 1];
      // A cell with the top note bit set changes instrument; its second byte
      // is the instrument, not an effect. Dx continues at position x + 1.
      if (!(note & 0x80) && (effect & 0xF0) == 0xD0) reach((effect & 0x0F) + 1);
    }
  }
  return kPatternOffset + kPatternBytes * static_cast<std::size_t>(highest + 1);
}

std::size_t SongSize(const std::uint8_t *song) {
  for (int number = 0; number < kSongCount; ++number) {
    const SongEntry entry = SongTableEntry(number);
    if (entry.bytes == song) return entry.size;
  }
  return SongBytesReached(song);
}

binistream *SongMemoryProvider::open(std::string) const {
  // The loader only reads; the stream's pointer is not const for writers' sake.
  stream_.emplace(const_cast<std::uint8_t *>(bytes_), size_);
  stream_->setFlag(binio::BigEndian, false);
  stream_->setFlag(binio::FloatIEEE);
  return &*stream_;
}

void SongMemoryProvider::close(binistream *stream) const {
  if (stream && stream_ && stream == &*stream_) stream_.reset();
}
