// The song table as the reader holds it: the five embedded songs, their
// layout, and the rules the HSC loader and player need them to keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "song_layout.h"
#include "songs.h"

namespace {

struct Expected {
  int number;
  std::size_t size;
  int patterns;
  int end_entry;             // index of the first 0xFF in the order list
  std::set<int> unplayed;    // stored patterns no position plays
  std::size_t trailing;      // zero bytes after the last pattern
  int highest_leftover;      // largest value after the 0xFF other than 0xFF, -1 if none
};

const Expected kSongs[] = {
    {0, 11956, 9, 19, {8}, 1, -1},
    {1, 5043, 3, 5, {}, 0, 0x11},
    {2, 18867, 15, 34, {}, 0, -1},
    {3, 9651, 7, 14, {}, 0, -1},
    {4, 7352, 5, 11, {}, 5, -1},
};

void PrintTo(const Expected &e, std::ostream *out) { *out << "song " << e.number; }

struct Song {
  const std::uint8_t *bytes;
  std::size_t size;
  int Patterns() const { return static_cast<int>((size - kPatternOffset) / kPatternBytes); }
  std::uint8_t Order(int i) const { return bytes[kOrderListOffset + i]; }
  std::vector<int> Played() const {
    std::vector<int> out;
    for (int i = 0; i < kOrderListBytes && Order(i) != kOrderEnd; ++i) out.push_back(Order(i));
    return out;
  }
  std::uint8_t Note(int pattern, int row, int channel) const {
    return bytes[CellOffset(pattern, row, channel)];
  }
  std::uint8_t Effect(int pattern, int row, int channel) const {
    return bytes[CellOffset(pattern, row, channel) + 1];
  }
  const std::uint8_t *Instrument(int i) const { return bytes + kInstrumentBytes * i; }
};

Song Get(int number) {
  SongEntry entry = SongTableEntry(number);
  return Song{entry.bytes, entry.size};
}

TEST(SongTable, HoldsTheFiveSongsBackToBackInOneArray) {
  std::size_t total = 0;
  for (const Expected &e : kSongs) {
    SongEntry entry = SongTableEntry(e.number);
    ASSERT_NE(entry.bytes, nullptr) << "song " << e.number;
    EXPECT_EQ(entry.size, e.size) << "song " << e.number;
    if (e.number > 0) {
      SongEntry before = SongTableEntry(e.number - 1);
      EXPECT_EQ(entry.bytes, before.bytes + before.size) << "song " << e.number << " does not follow song "
                                                        << e.number - 1;
    }
    total += entry.size;
  }
  EXPECT_EQ(total, 52869u);
}

TEST(SongTable, NumbersOutsideTheTableGiveNoSong) {
  for (int number : {-1, kSongCount, 100}) {
    SongEntry entry = SongTableEntry(number);
    EXPECT_EQ(entry.bytes, nullptr) << number;
    EXPECT_EQ(entry.size, 0u) << number;
  }
}

class SongLayout : public testing::TestWithParam<Expected> {
 protected:
  Song song = Get(GetParam().number);
};

TEST_P(SongLayout, StoresItsPatternsAndTrailingZeroBytes) {
  const Expected &e = GetParam();
  ASSERT_EQ(song.size, e.size);
  EXPECT_EQ(song.Patterns(), e.patterns);
  const std::size_t end_of_patterns = static_cast<std::size_t>(kPatternOffset + kPatternBytes * e.patterns);
  ASSERT_EQ(song.size - end_of_patterns, e.trailing);
  for (std::size_t i = end_of_patterns; i < song.size; ++i) {
    EXPECT_EQ(song.bytes[i], 0) << "trailing byte " << i - end_of_patterns;
  }
}

TEST_P(SongLayout, OrderListEndsAtItsEndMarkerAfterPlainPatterns) {
  const Expected &e = GetParam();
  std::vector<int> played = song.Played();
  ASSERT_EQ(static_cast<int>(played.size()), e.end_entry);
  ASSERT_EQ(song.Order(e.end_entry), kOrderEnd);
  for (std::size_t i = 0; i < played.size(); ++i) {
    EXPECT_LT(played[i], song.Patterns()) << "position " << i << " names a pattern the song lacks";
  }
}

TEST_P(SongLayout, PlaysEveryStoredPatternButTheUnplayedOnes) {
  const Expected &e = GetParam();
  std::vector<int> played = song.Played();
  std::set<int> named(played.begin(), played.end());
  for (int p = 0; p < e.patterns; ++p) {
    EXPECT_EQ(named.count(p) == 0, e.unplayed.count(p) == 1) << "pattern " << p;
  }
}

TEST_P(SongLayout, KeepsLeftoversOnlyAfterTheEndMarker) {
  const Expected &e = GetParam();
  int highest = -1;
  bool named_missing = false;
  for (int i = e.end_entry + 1; i < kOrderListBytes; ++i) {
    std::uint8_t v = song.Order(i);
    if (v == kOrderEnd) continue;
    highest = std::max<int>(highest, v);
    named_missing = named_missing || (v & ~kOrderJump) >= song.Patterns();
  }
  EXPECT_EQ(highest, e.highest_leftover);
  if (e.highest_leftover >= 0) {
    EXPECT_TRUE(named_missing) << "the leftovers should name a pattern the song lacks";
  }
}

// What the loader and player need from every cell they will play.
TEST_P(SongLayout, PlayedCellsKeepTheLoaderRules) {
  std::vector<int> played = song.Played();
  std::set<int> patterns(played.begin(), played.end());
  for (int p : patterns) {
    for (int row = 0; row < kRows; ++row) {
      for (int c = 0; c < kChannels; ++c) {
        std::uint8_t note = song.Note(p, row, c), effect = song.Effect(p, row, c);
        std::string where = "pattern " + std::to_string(p) + " row " + std::to_string(row) +
                            " channel " + std::to_string(c);
        if (note & kInstrumentChange) {
          ASSERT_LT(effect, 128) << where;
          EXPECT_NE(song.Instrument(effect)[4] >> 4, 0) << where << ": changes to an instrument that never sounds";
          continue;
        }
        EXPECT_TRUE(note <= 96 || note == kNoteOff) << where << ": note byte " << int(note);
        EXPECT_NE(effect, 0x06) << where;
        if ((effect >> 4) == 0xD) {
          EXPECT_LE((effect & 15) + 1, static_cast<int>(played.size())) << where;
        }
      }
    }
  }
}

TEST_P(SongLayout, SetsItsSpeedAtTheFirstRow) {
  const int first = song.Order(0);
  bool speed = false;
  for (int c = 0; c < kChannels; ++c) {
    speed = speed || ((song.Note(first, 0, c) & kInstrumentChange) == 0 && (song.Effect(first, 0, c) >> 4) == 0xF);
  }
  EXPECT_TRUE(speed) << "position 0, row 0 carries no Fx, so a second pass keeps the last speed";
}

// The notes sound on instruments of their own: the channels start with
// instruments 0-8, all of which attack, and at least six differ.
TEST_P(SongLayout, PlaysOnDesignedInstruments) {
  std::set<std::vector<std::uint8_t>> distinct;
  for (int c = 0; c < kChannels; ++c) {
    const std::uint8_t *record = song.Instrument(c);
    EXPECT_NE(record[4] >> 4, 0) << "instrument " << c << "'s carrier never attacks";
    distinct.insert(std::vector<std::uint8_t>(record, record + kInstrumentBytes));
  }
  EXPECT_GE(distinct.size(), 6u);
}

// Duration = ticks at 18.2 per second; speed Fx gives x + 1 ticks from the
// row that carries it on.
TEST_P(SongLayout, LoopsForAtLeastFortySeconds) {
  long ticks = 0;
  int speed = 2;
  for (int p : song.Played()) {
    for (int row = 0; row < kRows; ++row) {
      bool stop = false;
      for (int c = 0; c < kChannels; ++c) {
        if (song.Note(p, row, c) & kInstrumentChange) continue;
        std::uint8_t effect = song.Effect(p, row, c);
        if ((effect >> 4) == 0xF) speed = (effect & 15) + 1;
        stop = stop || effect == 0x01 || (effect >> 4) == 0xD;
      }
      ticks += speed;
      if (stop) break;
    }
  }
  EXPECT_GE(ticks / 18.2, 40.0);
}

TEST(SongTable, TheFiveSongsAreDifferentPieces) {
  std::set<std::vector<std::uint8_t>> instruments;
  for (const Expected &e : kSongs) {
    Song song = Get(e.number);
    instruments.insert(std::vector<std::uint8_t>(song.bytes, song.bytes + kChannels * kInstrumentBytes));
  }
  EXPECT_EQ(instruments.size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Songs, SongLayout, testing::ValuesIn(kSongs),
                         [](const testing::TestParamInfo<Expected> &info) {
                           return "Song" + std::to_string(info.param.number);
                         });

}  // namespace
