// The song choice: a number 0..4 drawn from the time of day.
#include <gtest/gtest.h>
#include <time.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <thread>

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

// The local time of day is 1 h 30 min ahead of UTC here, so a seed taken
// from UTC, or from the wrong end of the offset, shows.
class LocalTime : public testing::Test {
 protected:
  void SetUp() override {
    if (const char *tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", "<+0130>-1:30", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // 1970-01-01 22:30 UTC: local midnight.
  static constexpr std::time_t kLocalMidnight = 22 * 3600 + 30 * 60;

 private:
  std::optional<std::string> saved_;
};

class SongSeedAtTest : public LocalTime {};
class ChooseSongNumberTest : public LocalTime {};

// Every second of a local day, at its first and its last hundredth: the
// seeds run from 0 to 8,639,999, one a hundredth of a second.
TEST_F(SongSeedAtTest, CoversTheLocalDayInHundredths) {
  EXPECT_EQ(SongSeedAt(0, 0), 540000u) << "the epoch is 01:30 here";
  for (std::time_t s = 0; s < 86400; ++s) {
    ASSERT_EQ(SongSeedAt(kLocalMidnight + s, 0), s * 100) << "second " << s;
    ASSERT_EQ(SongSeedAt(kLocalMidnight + s, 9'999'999), s * 100) << "second " << s;
    ASSERT_EQ(SongSeedAt(kLocalMidnight + s, 10'000'000), s * 100 + 1) << "second " << s;
    ASSERT_EQ(SongSeedAt(kLocalMidnight + s, 999'999'999), s * 100 + 99) << "second " << s;
  }
  EXPECT_EQ(SongSeedAt(kLocalMidnight + 86400, 0), 0u) << "the next midnight starts again";
}

// ChooseSongNumber draws with the seed of the moment it runs: over a run of
// calls 10 ms apart, each number is one the seeds around it draw.
TEST_F(ChooseSongNumberTest, DrawsWithTheSeedOfTheTimeNow) {
  std::set<int> chosen;
  for (int i = 0; i < 40; ++i) {
    timespec before{}, after{};
    clock_gettime(CLOCK_REALTIME, &before);
    const int number = ChooseSongNumber();
    clock_gettime(CLOCK_REALTIME, &after);
    const std::uint32_t first = SongSeedAt(before.tv_sec, before.tv_nsec);
    const std::uint32_t last = SongSeedAt(after.tv_sec, after.tv_nsec);
    if (last < first) continue;  // midnight came between
    std::set<int> drawn;
    for (std::uint32_t seed = first; seed <= last; ++seed) drawn.insert(DrawSongNumber(seed));
    EXPECT_TRUE(drawn.count(number)) << "call " << i << " chose song " << number << ", seeds " << first
                                     << ".." << last << " draw another";
    chosen.insert(number);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(chosen.size(), 1u) << "forty start times, one song";
}

// The number depends on the seed and nothing else: draws in between change
// nothing.
TEST(DrawSongNumber, DependsOnTheSeedAlone) {
  std::array<int, 64> first{};
  for (std::uint32_t i = 0; i < first.size(); ++i) first[i] = DrawSongNumber(i * 104729u);
  for (std::uint32_t seed = 0; seed < 1000; ++seed) DrawSongNumber(seed * 7u + 3u);
  for (std::uint32_t i = 0; i < first.size(); ++i)
    EXPECT_EQ(DrawSongNumber(i * 104729u), first[i]) << "seed " << i * 104729u;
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

}  // namespace
