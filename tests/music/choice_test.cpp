// The song choice: a number 0..4 drawn from the time of day.
#include <gtest/gtest.h>

#include <array>

#include "choice.h"
#include "songs.h"

namespace {

TEST(SongSeed, CountsHundredthsSinceMidnight) {
  EXPECT_EQ(SongSeed(0, 0, 0, 0), 0u);
  EXPECT_EQ(SongSeed(0, 0, 0, 99), 99u);
  EXPECT_EQ(SongSeed(0, 0, 1, 0), 100u);
  EXPECT_EQ(SongSeed(0, 1, 0, 0), 6000u);
  EXPECT_EQ(SongSeed(1, 0, 0, 0), 360000u);
  EXPECT_EQ(SongSeed(23, 59, 59, 99), 8639999u);
}

TEST(DrawSongNumber, IsAFunctionOfTheSeed) {
  for (std::uint32_t seed : {0u, 1u, 4242u, 8639999u}) EXPECT_EQ(DrawSongNumber(seed), DrawSongNumber(seed));
}

// Over an hour of start times every song comes up, each about as often.
TEST(DrawSongNumber, ReachesEverySongEvenly) {
  std::array<int, kSongCount> count{};
  const std::uint32_t first = SongSeed(13, 0, 0, 0), last = SongSeed(14, 0, 0, 0);
  for (std::uint32_t seed = first; seed < last; ++seed) {
    const int n = DrawSongNumber(seed);
    ASSERT_GE(n, 0);
    ASSERT_LT(n, kSongCount);
    ++count[n];
  }
  const double expected = double(last - first) / kSongCount;
  for (int n = 0; n < kSongCount; ++n) {
    EXPECT_GT(count[n], 0) << "song " << n << " never drawn";
    EXPECT_NEAR(count[n], expected, expected * 0.02) << "song " << n;
  }
}

// Start times a hundredth of a second apart do not all give the same song.
TEST(DrawSongNumber, NeighbouringSeedsVary) {
  std::array<int, kSongCount> count{};
  for (int h = 0; h < 100; ++h) ++count[DrawSongNumber(SongSeed(20, 15, 7, h))];
  for (int n = 0; n < kSongCount; ++n) EXPECT_GT(count[n], 5) << "song " << n;
}

TEST(ChooseSongNumber, GivesASongNumber) {
  const int n = ChooseSongNumber();
  EXPECT_GE(n, 0);
  EXPECT_LT(n, kSongCount);
}

}  // namespace
