// Where a song's bytes end, and the stream that serves them to the HSC loader
// in place. A song is handed over as a bare pointer, so its size has to be
// found from what the pointer leads to.
#pragma once

#include <adplug/fprovide.h>
#include <binstr.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

constexpr std::size_t kInstrumentBlockBytes = 128 * 12;
constexpr std::size_t kOrderListOffset = kInstrumentBlockBytes;
constexpr std::size_t kOrderListBytes = 51;
constexpr std::size_t kPatternOffset = kOrderListOffset + kOrderListBytes;  // 1587
constexpr std::size_t kPatternBytes = 64 * 9 * 2;                           // 1152
constexpr std::size_t kMaxPatterns = 50;

// Bytes from the song's start to the end of the last pattern that play can
// reach from position 0 (following order entries, jump entries and position
// jumps in the patterns played); entries after the end marker are not read.
std::size_t SongBytesReached(const std::uint8_t *song);
// The size to load song with: its song-table size when it is a built-in song,
// otherwise the bytes its order list reaches.
std::size_t SongSize(const std::uint8_t *song);

// Serves one song's bytes, in place, to AdPlug's loader under any name. The
// one stream lives inside the provider, so serving allocates nothing.
class SongMemoryProvider : public CFileProvider {
 public:
  SongMemoryProvider(const std::uint8_t *bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  binistream *open(std::string name) const override;
  void close(binistream *stream) const override;

 private:
  const std::uint8_t *bytes_;
  std::size_t size_;
  mutable std::optional<binisstream> stream_;
};
