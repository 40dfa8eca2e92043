// The five songs sound like five bands: each plays its own instruments, with
// more than one waveform, and no song borrows another's kit. Read from the
// songs as built, following play the way the player does, so an instrument
// that is defined but never sounds counts for nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "song_layout.h"
#include "songs.h"

namespace {

using Record = std::array<std::uint8_t, kInstrumentBytes>;

// The instrument records the song plays notes with, in one pass from
// position 0: channel c starts on instrument c, instrument-change cells swap
// it, 01 and Dx leave the pattern, the end marker ends the pass.
std::set<Record> PlayedRecords(const std::uint8_t *song) {
  std::array<int, kChannels> current{};
  for (int c = 0; c < kChannels; ++c) current[c] = c;
  std::set<Record> played;
  std::set<std::pair<int, int>> seen;  // (position, row) already walked
  int position = 0, row = 0;
  while (position < kOrderListBytes && seen.insert({position, row}).second) {
    const std::uint8_t entry = song[kOrderListOffset + position];
    if (entry == kOrderEnd) break;
    if (entry & kOrderJump) {
      position = entry & 0x7F;
      row = 0;
      continue;
    }
    int next_position = -1;
    for (int c = 0; c < kChannels; ++c) {
      const std::uint8_t *cell = song + CellOffset(entry, row, c);
      if (cell[0] & kInstrumentChange) {
        current[c] = cell[1] & 0x7F;
        continue;
      }
      if (cell[0] >= 1 && cell[0] <= 96) {
        Record record;
        std::copy_n(song + kInstrumentBytes * current[c], kInstrumentBytes, record.begin());
        played.insert(record);
      }
      if (cell[1] == 0x01) next_position = position + 1;
      if ((cell[1] >> 4) == 0xD) next_position = (cell[1] & 15) + 1;
    }
    if (next_position >= 0 || ++row == kRows) {
      position = next_position >= 0 ? next_position : position + 1;
      row = 0;
    }
  }
  return played;
}

// The waveforms an operator that is heard or colours the tone plays: its
// level (the low six bits of the level byte) short of 63, the silent end.
std::set<int> Waveforms(const std::set<Record> &records) {
  std::set<int> waves;
  for (const Record &r : records) {
    if ((r[2] & 0x3F) < 63) waves.insert(r[9] & 3);   // carrier
    if ((r[3] & 0x3F) < 63) waves.insert(r[10] & 3);  // modulator
  }
  return waves;
}

TEST(SongSounds, EverySongPlaysAtLeastThreeWaveforms) {
  for (int n = 0; n < kSongCount; ++n) {
    const std::set<Record> played = PlayedRecords(SongTableEntry(n).bytes);
    EXPECT_GE(played.size(), 6u) << "song " << n << " plays notes with so few instruments";
    const std::set<int> waves = Waveforms(played);
    std::string names;
    for (int w : waves) names += " " + std::to_string(w);
    EXPECT_GE(waves.size(), 3u) << "song " << n << " plays waveforms" << names;
  }
}

// The same sound at another volume: the record without the carrier's output
// level and the fine-tune.
Record Sound(Record r) {
  r[2] &= 0xC0;
  r[11] = 0;
  return r;
}

// Two rows: the records byte for byte, and the sounds under them, so a kit
// copied into another song with only its levels changed counts as shared.
TEST(SongSounds, NoTwoSongsShareMoreThanTwoInstruments) {
  for (const bool by_sound : {false, true}) {
    std::vector<std::set<Record>> played;
    for (int n = 0; n < kSongCount; ++n) {
      std::set<Record> records;
      for (const Record &r : PlayedRecords(SongTableEntry(n).bytes)) records.insert(by_sound ? Sound(r) : r);
      played.push_back(records);
    }
    for (int a = 0; a < kSongCount; ++a) {
      for (int b = a + 1; b < kSongCount; ++b) {
        int shared = 0;
        for (const Record &r : played[a]) shared += static_cast<int>(played[b].count(r));
        EXPECT_LE(shared, 2) << "songs " << a << " and " << b << " play " << shared
                             << (by_sound ? " instruments that differ only in level" : " identical instruments");
      }
    }
  }
}

// The walk itself, on a song made for it: what sounds counts, what is only
// defined or changed to without a note does not.
TEST(SongSounds, OnlyInstrumentsThatPlayANoteCount) {
  std::vector<std::uint8_t> song(kPatternOffset + 2 * kPatternBytes, 0);
  for (int i = 0; i < 20; ++i) song[kInstrumentBytes * i] = static_cast<std::uint8_t>(i + 1);
  song[kOrderListOffset] = 0;
  song[kOrderListOffset + 1] = 1;
  song[kOrderListOffset + 2] = kOrderEnd;
  song[kOrderListOffset + 3] = 0;
  auto cell = [&](int p, int row, int c, std::uint8_t note, std::uint8_t effect) {
    song[CellOffset(p, row, c)] = note;
    song[CellOffset(p, row, c) + 1] = effect;
  };
  cell(0, 0, 2, 40, 0);                   // instrument 2
  cell(0, 4, 2, kInstrumentChange, 12);   // changed to 12, no note yet
  cell(0, 5, 2, kInstrumentChange, 13);
  cell(0, 6, 2, 41, 0);                   // instrument 13
  cell(0, 10, 5, 0, 0x01);                // the rest of pattern 0 never plays
  cell(0, 11, 7, 50, 0);
  cell(1, 3, 8, 50, 0);                   // instrument 8
  cell(1, 9, 0, 0, 0xD0);                 // to position 1: pattern 1 again
  cell(1, 20, 1, 50, 0);                  // never reached
  const std::set<Record> played = PlayedRecords(song.data());
  std::set<int> firsts;
  for (const Record &r : played) firsts.insert(r[0] - 1);
  EXPECT_EQ(firsts, (std::set<int>{2, 8, 13}));
}

}  // namespace
