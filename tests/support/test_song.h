// HSC songs built in memory for the music tests: 128 instruments, the order
// list and P patterns of 64 rows x 9 channels of (note, effect).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "song_layout.h"

using Instrument = std::array<std::uint8_t, kInstrumentBytes>;

// An additive organ: instant on, holds at full level while the key is down.
constexpr Instrument kOrgan = {0x22, 0x21, 0x0A, 0x08, 0xF0, 0xF0, 0x08, 0x08, 0x05, 0x00, 0x00, 0x00};
// A sine that decays to silence in about 100 ms, key down or not.
constexpr Instrument kClick = {0x20, 0x20, 0x00, 0x3F, 0xF8, 0xF8, 0xF8, 0xF8, 0x00, 0x00, 0x00, 0x00};

class TestSong {
 public:
  explicit TestSong(int patterns) : bytes(kPatternOffset + kPatternBytes * patterns, 0) {
    std::fill_n(bytes.begin() + kOrderListOffset, kOrderListBytes, kOrderEnd);
  }
  TestSong &Instrument(int number, const ::Instrument &settings) {
    std::copy(settings.begin(), settings.end(), bytes.begin() + kInstrumentBytes * number);
    return *this;
  }
  // The same instrument on every channel's start-up instrument (0..8).
  TestSong &AllChannels(const ::Instrument &settings) {
    for (int i = 0; i < kChannels; ++i) Instrument(i, settings);
    return *this;
  }
  // The order list from position 0; the rest of it stays 0xFF.
  TestSong &Order(std::initializer_list<std::uint8_t> entries) {
    std::copy(entries.begin(), entries.end(), bytes.begin() + kOrderListOffset);
    return *this;
  }
  TestSong &Cell(int pattern, int row, int channel, std::uint8_t note, std::uint8_t effect = 0) {
    const std::size_t at = static_cast<std::size_t>(CellOffset(pattern, row, channel));
    bytes[at] = note;
    bytes[at + 1] = effect;
    return *this;
  }
  // A chord on all nine channels at row 0 of pattern, held to its end.
  TestSong &Chord(int pattern, std::uint8_t root = 37) {
    for (int c = 0; c < kChannels; ++c) Cell(pattern, 0, c, static_cast<std::uint8_t>(root + 4 * c), 0xC2);
    return *this;
  }
  const std::uint8_t *data() const { return bytes.data(); }

  std::vector<std::uint8_t> bytes;
};

// Bytes as a test case shows them, order lists mostly: "00 01 FF 11".
inline std::string HexBytes(const std::vector<std::uint8_t> &bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

// The reference song the tests may play: reference/smkerem.hsc in the folder
// of facts beside the project (the TAVRIN_SHARED_DIR cache variable), which
// a bare clone lacks.
#define TAVRIN_REFERENCE_SONG TAVRIN_SHARED_DIR "/reference/smkerem.hsc"
inline constexpr const char *kReferenceSongAbsent =
    "no reference song: " TAVRIN_REFERENCE_SONG " is absent (the folder beside the project; "
    "configure with -DTAVRIN_SHARED_DIR=DIR to name another)";
inline std::optional<std::vector<std::uint8_t>> ReferenceSong() {
  std::ifstream in(TAVRIN_REFERENCE_SONG, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Audio measures over interleaved 16-bit samples.
inline int Peak(const std::vector<std::int16_t> &samples) {
  int peak = 0;
  for (std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

inline double Rms(const std::vector<std::int16_t> &samples) {
  double sum = 0;
  for (std::int16_t s : samples) sum += double(s) * s;
  return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}
