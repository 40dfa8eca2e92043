// Song files that the player cannot play, each with the reason the
// playability check gives: the cases of the check's tests and of the render
// tool's, which refuses them with the same words.
#pragma once

#include <string>
#include <vector>

#include "test_song.h"

struct HostileSong {
  const char *name;
  std::vector<std::uint8_t> bytes;
  std::string reason;
};

inline std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t value = 0) {
  return std::vector<std::uint8_t>(size, value);
}

inline std::vector<std::uint8_t> WithOrder(int patterns, std::initializer_list<std::uint8_t> order) {
  TestSong song(patterns);
  song.Order(order);
  return song.bytes;
}

inline std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

inline std::vector<std::uint8_t> HostileSongWithCell(std::vector<std::uint8_t> bytes, int pattern, int row, int channel,
                                                     std::uint8_t note, std::uint8_t effect) {
  bytes[static_cast<std::size_t>(CellOffset(pattern, row, channel))] = note;
  bytes[static_cast<std::size_t>(CellOffset(pattern, row, channel)) + 1] = effect;
  return bytes;
}

inline std::vector<HostileSong> HostileSongs() {
  // The crash that was found: one pattern of zeros, the order list's first
  // byte the end marker, every other position pattern 0.
  std::vector<std::uint8_t> zeros_end_first = Bytes(kMinSongBytes);
  zeros_end_first[kOrderListOffset] = kOrderEnd;
  // Pattern 25 sits past what the loader fills: as stored it jumps on to
  // position 4 (a pattern); read as the empty pattern the player holds, play
  // goes on to position 1, a jump to the end marker.
  std::vector<std::uint8_t> unloaded =
      HostileSongWithCell(WithOrder(26, {25, 0x82, 0xFF, 0xFF, 0, 0xFF}), 25, 0, 0, 0, 0xD3);
  return {
      {"Empty", {}, "0 bytes, shorter than the instruments, the order list and one pattern (2739 bytes)"},
      {"CutInTheOrderList", Bytes(1600),
       "1600 bytes, shorter than the instruments, the order list and one pattern (2739 bytes)"},
      {"CutInThePattern", Cut(WithOrder(1, {0, 0xFF}), kMinSongBytes - 1),
       "2738 bytes, shorter than the instruments, the order list and one pattern (2739 bytes)"},
      {"LongerThanTheLoaderTakes", Bytes(kMaxSongBytes + 1), "longer than the 59188 bytes the loader takes"},
      {"ZerosWithTheEndMarkerFirst", zeros_end_first,
       "position 0 holds FF, the end marker: play finds no pattern to start with"},
      {"OtherEndMarkerFirst", WithOrder(1, {0xBF, 0}),
       "position 0 holds BF, which the loader makes the end marker: play finds no pattern to start with"},
      // A song that starts with a jump plays until an end marker sends play
      // back to position 0, where the player takes the jump for a pattern.
      {"EndBackToAJumpAtPositionZero", WithOrder(2, {0x81, 0, 0xFF}),
       "position 2 ends the song, and position 0, where play goes on, holds 81, a jump, not a pattern"},
      {"JumpWherePatternExpected", WithOrder(4, {0, 0x83, 0, 0x81}),
       "position 1 jumps to position 3, which holds 81, a jump, not a pattern"},
      {"JumpToTheEndMarker", WithOrder(3, {0, 0x82, 0xFF}),
       "position 1 jumps to position 2, which holds FF, the end marker, not a pattern"},
      {"JumpPastTheStoredPatterns", WithOrder(2, {0, 0x82, 0}),
       "position 1 jumps to position 2, but the song stores 2 patterns and the loader keeps a jump only to a "
       "position below that count"},
      {"PatternPastTheStoredOnesFirst", WithOrder(1, {3, 0xFF}),
       "position 0 plays pattern 3, but the song stores only 1 pattern"},
      {"PatternPastTheStoredOnes", WithOrder(2, {0, 1, 5, 0xFF}),
       "position 2 plays pattern 5, but the song stores only 2 patterns"},
      // Three patterns cut to two and a half: the third position names a
      // pattern the file no longer holds.
      {"TruncatedInALaterPattern", Cut(WithOrder(3, {0, 1, 2, 0xFF}), kPatternOffset + 2 * kPatternBytes + 500),
       "position 2 plays pattern 2, but the song stores only 2 patterns"},
      // Dx goes on at position x + 1: here position 3, a jump to the end.
      {"PositionJumpToABadPosition", HostileSongWithCell(WithOrder(3, {0, 0xFF, 0xFF, 0x82}), 0, 10, 4, 0, 0xD2),
       "position 3 jumps to position 2, which holds FF, the end marker, not a pattern"},
      {"UnloadedPatternReadAsEmpty", unloaded,
       "position 1 jumps to position 2, which holds FF, the end marker, not a pattern"},
      {"InstrumentPastTheTable", HostileSongWithCell(WithOrder(1, {0, 0xFF}), 0, 3, 2, 0x80, 200),
       "pattern 0, row 3, channel 2 changes to instrument 200; there are 128 (0-127)"},
  };
}
