// The song as the score describes it, before it is laid out as bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "score.h"
#include "song_layout.h"

namespace songc {

// One of the two operators of a voice, in register terms.
struct Operator {
  int mult = 0;     // 0 = x1/2, 1..15
  int level = 0;    // TL, 0 loudest .. 63
  int ksl = 0;      // register bits 7-6: 0 none, 2 = 1.5, 1 = 3, 3 = 6 dB/octave
  int attack = 0, decay = 0, sustain = 0, release = 0;
  int wave = 0;
  bool am = false, vib = false, hold = false, ksr = false;
};

struct Instrument {
  bool defined = false;
  std::string name;
  int line = 0;
  Operator carrier, modulator;
  int feedback = 0;
  bool additive = false;
  int finetune = 0;
};

struct Cell {
  std::uint8_t note = 0;
  std::uint8_t effect = 0;
  int line = 0;  // score line of the row, 0 for rows the score left out
};

struct Pattern {
  bool defined = false;
  bool unplayed = false;
  int line = 0;
  std::array<Cell, kRows * kChannels> cells{};
  Cell &at(int row, int channel) { return cells[row * kChannels + channel]; }
  const Cell &at(int row, int channel) const { return cells[row * kChannels + channel]; }
};

struct OrderEntry {
  std::uint8_t value = 0;
  int line = 0;
};

struct Song {
  std::string title;
  std::array<Instrument, kInstruments> instruments{};
  std::vector<Pattern> patterns;
  std::vector<OrderEntry> order;      // played positions; the 0xFF follows them
  std::vector<OrderEntry> leftovers;  // bytes after the 0xFF
  int order_line = 0;
  int trailing = 0;
  int trailing_line = 0;
};

// Collects diagnostics while a score is compiled.
struct Report {
  std::vector<Diagnostic> items;
  void Error(int line, std::string text) { items.push_back({line, true, std::move(text)}); }
  void Warning(int line, std::string text) { items.push_back({line, false, std::move(text)}); }
  bool HasErrors() const;
};

// Reads the score text into a song; syntax and range errors go to the report.
Song ParseScore(std::string_view text, Report &report);
// Checks the arrangement and plays the song through once and a half loops,
// reporting what would go wrong in the player; fills the loop facts.
void CheckSong(const Song &song, Report &report, SongFacts &facts);
// The 12 file bytes of an instrument, level-byte quirk applied.
std::array<std::uint8_t, kInstrumentBytes> InstrumentBytes(const Instrument &instrument);
// The whole song file.
std::vector<std::uint8_t> EncodeSong(const Song &song);

}  // namespace songc
