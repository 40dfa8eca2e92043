// How far into a song play can reach, whether the player can play it, and the
// stream that serves it in place.
#include <adplug/hsc.h>
#include <adplug/silentopl.h>
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <ostream>
#include <string>

#include "hostile_songs.h"
#include "song_bytes.h"
#include "song_stream.h"
#include "songs.h"
#include "test_song.h"

namespace {

std::size_t PatternsReached(const TestSong &song) {
  return (SongBytesReached(song.data()) - kPatternOffset) / kPatternBytes;
}

struct ReachCase {
  const char *name;
  int stored;
  std::vector<std::uint8_t> order;
  std::vector<std::array<int, 2>> position_jumps;  // (pattern, x) of a Dx cell
  std::size_t patterns;
};

// "3 stored, order 00 01 02 FF -> 3": the case as a failure shows it.
void PrintTo(const ReachCase &c, std::ostream *out) {
  *out << c.stored << " stored, order " << HexBytes(c.order);
  for (auto [pattern, x] : c.position_jumps) *out << ", D" << x << " in pattern " << pattern;
  *out << " -> " << c.patterns;
}

std::vector<std::uint8_t> NoEndMarker() {
  std::vector<std::uint8_t> order(50, 0x02);
  order.push_back(0x09);
  return order;
}

class SongReachTest : public testing::TestWithParam<ReachCase> {};

TEST_P(SongReachTest, CoversExactlyThePatternsPlayCanReach) {
  const ReachCase &c = GetParam();
  TestSong song(c.stored);
  std::copy(c.order.begin(), c.order.end(), song.bytes.begin() + kOrderListOffset);
  for (auto [pattern, x] : c.position_jumps) song.Cell(pattern, 10, 4, 0, static_cast<std::uint8_t>(0xD0 | x));
  EXPECT_EQ(PatternsReached(song), c.patterns);
}

INSTANTIATE_TEST_SUITE_P(
    OrderLists, SongReachTest,
    testing::Values(
        ReachCase{"OnePattern", 1, {0, 0xFF}, {}, 1},
        ReachCase{"InOrder", 3, {0, 1, 2, 0xFF}, {}, 3},
        ReachCase{"HighestNotLast", 4, {3, 0, 1, 0xFF}, {}, 4},
        // Song 1's case: leftovers after the end name patterns it does not have.
        ReachCase{"LeftoversAfterEndNotRead", 3, {0, 1, 2, 0xFF, 0x11, 0x0C, 0x30}, {}, 3},
        // Song 0's case: a stored pattern no position names.
        ReachCase{"StoredButUnplayedPatternLeftOut", 9, {0, 1, 2, 3, 4, 5, 6, 7, 0xFF}, {}, 8},
        ReachCase{"UnplayedLowPatternStillBelowTheHighest", 2, {1, 0xFF, 0}, {}, 2},
        // A jump entry takes play to its target position; the loader keeps it
        // only when the target is below the pattern count.
        ReachCase{"JumpEntryTargetCounts", 4, {0, 0x83, 7, 1, 0xFF}, {}, 4},
        ReachCase{"JumpSkipsPositions", 9, {0, 0x83, 8, 1, 0xFF}, {}, 4},
        // Dx continues at position x + 1, which may lie after the end marker.
        ReachCase{"PositionJumpReachesPastTheEnd", 6, {0, 0xFF, 0xFF, 5}, {{0, 2}}, 6},
        ReachCase{"PositionJumpInUnplayedPatternIgnored", 6, {0, 0xFF, 0xFF, 5}, {{1, 2}}, 1},
        // A pattern that breaks off with Dx never goes on to the next
        // position, and the rows after the break never play.
        ReachCase{"PositionJumpSkipsTheNextPosition", 3, {0, 1, 2, 0xFF}, {{0, 2}}, 1},
        // Without an end marker play runs through positions 0..49, never the 51st.
        ReachCase{"NoEndMarkerWrapsAfterPosition49", 50, NoEndMarker(), {}, 3},
        ReachCase{"EntriesPast49AreEnds", 3, {0, 0x40, 2}, {}, 1}),
    [](const testing::TestParamInfo<ReachCase> &info) { return std::string(info.param.name); });

TEST(SongReach, InstrumentChangeCellIsNotAPositionJump) {
  TestSong song(6);
  song.Order({0, 0xFF, 0xFF, 5});
  song.Cell(0, 3, 0, 0x80, 0xD2);  // instrument 0xD2 & ..., not D2
  EXPECT_EQ(PatternsReached(song), 1u);
}

TEST(SongReach, RowsAfterABreakAreNotRead) {
  // 01 breaks off at row 5; the D2 at row 10 never plays.
  TestSong song(6);
  song.Order({0, 0xFF, 0xFF, 5});
  song.Cell(0, 5, 1, 0, 0x01);
  song.Cell(0, 10, 4, 0, 0xD2);
  EXPECT_EQ(PatternsReached(song), 1u);
  // Within the breaking row the last Dx wins.
  TestSong jumps(6);
  jumps.Order({0, 0xFF, 0xFF, 5, 0xFF});
  jumps.Cell(0, 7, 1, 0, 0xD0);
  jumps.Cell(0, 7, 6, 0, 0xD2);
  EXPECT_EQ(PatternsReached(jumps), 6u);
}

// What the fuzzer found: 2 patterns and part of a third stored, order 00 01
// 02 80, and pattern 1 jumps with D2 at row 0. Play never reaches position 2,
// so pattern 2, cut off at the song's end, is not counted, and nothing past
// the song is read.
TEST(SongReach, PlayableSongIsReadNoFurtherThanItsEnd) {
  TestSong song(3);
  song.Order({0, 1, 2, 0x80, 0xFF});
  song.Cell(1, 0, 3, 0, 0xD2);
  const std::vector<std::uint8_t> cut(song.bytes.begin(), song.bytes.begin() + kPatternOffset + 2 * kPatternBytes + 875);
  ASSERT_TRUE(SongCanPlay(cut.data(), cut.size(), nullptr));
  EXPECT_EQ(SongBytesReached(cut.data()), static_cast<std::size_t>(kPatternOffset + 2 * kPatternBytes));
}

TEST(SongReach, ReferenceSongReachesAllItsPatterns) {
  auto song = ReferenceSong();
  if (!song) GTEST_SKIP() << kReferenceSongAbsent;
  EXPECT_EQ(SongBytesReached(song->data()), song->size());
}

TEST(SongSize, BuiltInSongsUseTheirTableSize) {
  for (int n = 0; n < kSongCount; ++n) {
    const SongEntry entry = SongTableEntry(n);
    EXPECT_EQ(SongSize(entry.bytes), entry.size) << "song " << n;
  }
}

TEST(SongSize, OtherSongsUseTheBytesTheirOrderListReaches) {
  TestSong song(4);
  song.Order({0, 1, 0xFF, 3});
  EXPECT_EQ(SongSize(song.data()), kPatternOffset + 2 * kPatternBytes);
}

class SongCanPlayRefuses : public testing::TestWithParam<HostileSong> {};

TEST_P(SongCanPlayRefuses, WithItsReason) {
  const HostileSong &song = GetParam();
  std::string why = "unchanged";
  EXPECT_FALSE(SongCanPlay(song.bytes.data(), song.bytes.size(), &why));
  EXPECT_EQ(why, song.reason);
  EXPECT_FALSE(SongCanPlay(song.bytes.data(), song.bytes.size(), nullptr)) << "no reason asked for";
}

INSTANTIATE_TEST_SUITE_P(Hostile, SongCanPlayRefuses, testing::ValuesIn(HostileSongs()),
                         [](const testing::TestParamInfo<HostileSong> &info) { return std::string(info.param.name); });

struct PlayableCase {
  const char *name;
  std::vector<std::uint8_t> bytes;
};

void PrintTo(const PlayableCase &c, std::ostream *out) { *out << c.name << ", " << c.bytes.size() << " bytes"; }

class SongCanPlayAccepts : public testing::TestWithParam<PlayableCase> {};

TEST_P(SongCanPlayAccepts, WhatThePlayerPlaysWithinItsTables) {
  const PlayableCase &c = GetParam();
  std::string why;
  EXPECT_TRUE(SongCanPlay(c.bytes.data(), c.bytes.size(), &why)) << why;
  EXPECT_EQ(why, "");
}

// Near misses of the refused cases: each differs from one in what the player
// actually reads.
INSTANTIATE_TEST_SUITE_P(
    NearMisses, SongCanPlayAccepts,
    testing::Values(
        PlayableCase{"SmallestSong", WithOrder(1, {0, 0xFF})},
        PlayableCase{"LargestSong", Bytes(kMaxSongBytes)},
        // A partly stored pattern is ignored by the loader, not refused.
        PlayableCase{"TrailingBytes", Cut(WithOrder(2, {0, 1, 0xFF}), kPatternOffset + 2 * kPatternBytes + 500)},
        // Other values than FF end a song too, and play wraps to pattern 0.
        PlayableCase{"OtherEndMarkers", WithOrder(1, {0, 0, 0xBF, 0x40})},
        PlayableCase{"NoEndMarker", Bytes(kMinSongBytes)},
        // A jump at position 0 is followed at the start; no end marker is
        // reached, so it is never read as a pattern.
        PlayableCase{"StartingJumpNeverWrappedTo", WithOrder(2, {0x81, 0, 0x81})},
        PlayableCase{"JumpToAPattern", WithOrder(4, {0, 0x83, 0, 1, 0xFF})},
        // Entries after the end marker are never read, whatever they hold.
        PlayableCase{"LeftoversAfterTheEnd", WithOrder(1, {0, 0xFF, 0x85, 0x81, 7})},
        // Only the row's last Dx counts, and rows after a break do not play.
        PlayableCase{"OnlyTheRowsLastPositionJumpCounts",
                     HostileSongWithCell(HostileSongWithCell(WithOrder(3, {0, 0xFF, 0xFF, 0x82}), 0, 10, 1, 0, 0xD2),
                                         0, 10, 4, 0, 0xD0)},
        PlayableCase{"PositionJumpAfterABreakDoesNotPlay",
                     HostileSongWithCell(HostileSongWithCell(WithOrder(3, {0, 0xFF, 0xFF, 0x82}), 0, 20, 4, 0, 0xD2),
                                         0, 9, 7, 0, 0x01)},
        PlayableCase{"InstrumentPastTheTableAfterABreak",
                     HostileSongWithCell(HostileSongWithCell(WithOrder(1, {0, 0xFF}), 0, 30, 2, 0x80, 200), 0, 29,
                                         0, 0, 0x01)},
        // A pattern no position plays may hold anything.
        PlayableCase{"UnplayedPatternsAreNotLookedAt",
                     HostileSongWithCell(WithOrder(2, {0, 0xFF}), 1, 0, 0, 0x80, 200)},
        PlayableCase{"LastInstrument", HostileSongWithCell(WithOrder(1, {0, 0xFF}), 0, 3, 2, 0x80, 127)}),
    [](const testing::TestParamInfo<PlayableCase> &info) { return std::string(info.param.name); });

TEST(SongCanPlay, BuiltInSongs) {
  for (int n = 0; n < kSongCount; ++n) {
    const SongEntry entry = SongTableEntry(n);
    std::string why;
    EXPECT_TRUE(SongCanPlay(entry.bytes, entry.size, &why)) << "song " << n << ": " << why;
  }
}

TEST(SongCanPlay, ReferenceSong) {
  auto song = ReferenceSong();
  if (!song) GTEST_SKIP() << kReferenceSongAbsent;
  std::string why;
  EXPECT_TRUE(SongCanPlay(song->data(), song->size(), &why)) << why;
}

// The check reads nothing past the size it is given: a song cut anywhere is
// checked within its bytes (the sanitizers watch the reads).
TEST(SongCanPlay, ReadsOnlyTheBytesItIsGiven) {
  const std::vector<std::uint8_t> whole = WithOrder(3, {0, 1, 2, 0xFF});
  for (std::size_t size : std::initializer_list<std::size_t>{0, 1, 1536, 1587, 2738, 2739, 3890, 3891, 5042, 5043}) {
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
    cut.shrink_to_fit();
    std::string why;
    const bool playable = SongCanPlay(cut.data(), cut.size(), &why);
    EXPECT_EQ(playable, size >= kPatternOffset + 3u * kPatternBytes) << size << " bytes: " << why;
  }
}

TEST(SongMemoryProvider, ServesTheSongBytesAndReportsItsEnd) {
  TestSong song(1);
  for (std::size_t i = 0; i < song.bytes.size(); ++i) song.bytes[i] = static_cast<std::uint8_t>(i * 7);
  SongMemoryProvider provider(song.data(), song.bytes.size());
  binistream *stream = provider.open("x.hsc");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(CFileProvider::filesize(stream), song.bytes.size());
  for (std::size_t i = 0; i < song.bytes.size(); ++i) ASSERT_EQ(stream->readInt(1), song.bytes[i]) << i;
  stream->readInt(1);
  EXPECT_TRUE(stream->error() & binio::Eof);
  provider.close(stream);
  // A second load gets a fresh stream from the start.
  stream = provider.open("x.hsc");
  EXPECT_EQ(stream->readInt(1), song.bytes[0]);
  provider.close(stream);
}

// A canary for the song compiler's limit: AdPlug's loader copies only the
// first 25 of the 50 patterns a song can hold. When a newer AdPlug fills
// more, this fails, and the limit (kLoadedPatterns) can follow it.
class PatternTableView : public ChscPlayer {
 public:
  using ChscPlayer::ChscPlayer;
  unsigned char Note(int pattern, int cell) const { return patterns[pattern][cell].note; }
};

TEST(AdPlugLoader, FillsOnlyTheFirstTwentyFivePatterns) {
  std::vector<std::uint8_t> song(kPatternOffset + kMaxPatterns * kPatternBytes, 0);
  for (int k = 0; k < kMaxPatterns; ++k) song[kOrderListOffset + k] = static_cast<std::uint8_t>(k);
  song[kOrderListOffset + kMaxPatterns] = kOrderEnd;
  for (int pattern = 0; pattern < kMaxPatterns; ++pattern)
    for (int row = 0; row < kRows; ++row)
      for (int channel = 0; channel < kChannels; ++channel) song[CellOffset(pattern, row, channel)] = 42;
  // From zeroed memory: the player leaves its tables as it finds them.
  CSilentopl chip;
  const auto storage = std::make_unique<unsigned char[]>(sizeof(PatternTableView));
  auto *player = new (storage.get()) PatternTableView(&chip);
  ASSERT_TRUE(LoadSong(*player, song.data(), song.size()));
  for (int pattern = 0; pattern < kMaxPatterns; ++pattern) {
    const bool loaded = pattern < kLoadedPatterns;
    for (int cell : {0, kRows * kChannels - 1})
      EXPECT_EQ(player->Note(pattern, cell), loaded ? 42 : 0) << "pattern " << pattern << ", cell " << cell;
  }
  player->~PatternTableView();
}

}  // namespace
