// The layout of an HSC-Tracker song, as the reader's player reads it and the
// song compiler writes it: the one place these numbers are written down.
// Header-only, so the compiler needs nothing else of the music.
#pragma once

#include <cstdint>

// 128 instrument records of 12 bytes (both operators and the channel); record
// i is instrument i, and channel i starts with instrument i.
constexpr int kInstruments = 128;
constexpr int kInstrumentBytes = 12;
// One byte per play position: a pattern number, a jump entry (top bit set,
// the position in the low bits), or the end marker.
constexpr int kOrderListOffset = kInstruments * kInstrumentBytes;  // 1536
constexpr int kOrderListBytes = 51;
constexpr std::uint8_t kOrderEnd = 0xFF;
constexpr std::uint8_t kOrderJump = 0x80;
// Pattern k: 64 rows of 9 cells, channel 0 first; a cell is a note byte and
// an effect byte.
constexpr int kPatternOffset = kOrderListOffset + kOrderListBytes;  // 1587
constexpr int kRows = 64;
constexpr int kChannels = 9;
constexpr int kRowBytes = kChannels * 2;          // 18
constexpr int kPatternBytes = kRows * kRowBytes;  // 1152
// The loader turns pattern numbers and jump targets from 50 up into the end
// marker, so no song plays more than 50 patterns.
constexpr int kMaxPatterns = 50;
// AdPlug's loader copies 28,800 bytes of patterns (it counts cells where it
// means bytes), so only patterns 0-24 reach its table; 25-49 play empty.
constexpr int kLoadedPatterns = 25;
// A note byte: 0 no note, 1-96 a note, 0x7F the key off; with the top bit set
// the cell changes instrument, and its effect byte is the instrument number.
constexpr std::uint8_t kNoteOff = 0x7F;
constexpr std::uint8_t kInstrumentChange = 0x80;

// The sizes the loader takes: one pattern at least, and at most the layout for
// 50 patterns and one byte more.
constexpr int kMinSongBytes = kPatternOffset + kPatternBytes;                       // 2739
constexpr int kMaxSongBytes = kPatternOffset + kMaxPatterns * kPatternBytes + 1;  // 59188

// Where the note byte of a cell lies from the song's first byte; the effect
// byte follows it.
constexpr int CellOffset(int pattern, int row, int channel) {
  return kPatternOffset + pattern * kPatternBytes + row * kRowBytes + channel * 2;
}
