// The real kit (AdPlug's HSC player on the emulated chip), rendered into
// buffers through the same path the sound device's callback takes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "exit_guard.h"
#include "kit.h"
#include "player.h"
#include "songs.h"
#include "test_song.h"

namespace {

constexpr double kFramesPerTick = kMusicRate / 18.2;

std::vector<std::int16_t> Render(double seconds, int chunk = 1024) {
  const int frames = static_cast<int>(seconds * kMusicRate);
  std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * kMusicChannels);
  for (int done = 0; done < frames; done += chunk)
    KitRender(out.data() + static_cast<std::size_t>(done) * kMusicChannels, std::min(chunk, frames - done));
  return out;
}

std::vector<std::int16_t> Slice(const std::vector<std::int16_t> &audio, double from_s, double to_s) {
  auto at = [](double s) { return static_cast<std::size_t>(s * kMusicRate) * kMusicChannels; };
  return std::vector<std::int16_t>(audio.begin() + at(from_s), audio.begin() + at(to_s));
}

// Nine held organ notes from the first row; pattern 0 only.
TestSong HeldChord() {
  TestSong song(1);
  song.AllChannels(kOrgan).Order({0, 0xFF}).Chord(0);
  return song;
}

// A click on channel 0 every `every` rows of pattern 0, one tick per row
// when fast, at rising pitches.
TestSong Clicks(int every, bool fast) {
  TestSong song(1);
  song.AllChannels(kClick).Order({0, 0xFF});
  for (int row = 0; row < 64; row += every) song.Cell(0, row, 0, static_cast<std::uint8_t>(40 + row % 24));
  if (fast) song.Cell(0, 0, 1, 0, 0xF0);
  return song;
}

class KitTest : public testing::Test {
 protected:
  void SetUp() override {
    UsePlayerOutput(OfflineOutput());
    PlayerInit(player);
  }
  void TearDown() override {
    PlayerDone(player);
    RunExitHooks();
    UsePlayerOutput(DeviceOutput());
  }
  void Play(const std::uint8_t *song) {
    PlayerSelectSong(player, song);
    PlayerStart(player);
  }
  Player player;
};

TEST_F(KitTest, HeldChordSoundsUntilPlayerDoneThenTheChipIsSilent) {
  TestSong song = HeldChord();
  Play(song.data());
  EXPECT_GT(Rms(Render(1.0)), 1000);
  EXPECT_GT(Rms(Render(0.2)), 1000) << "the chord is held: only a stop ends it";
  PlayerDone(player);
  EXPECT_EQ(Peak(Render(0.5)), 0) << "no release tail: the chip was reset";
  EXPECT_FALSE(KitSounding());
}

TEST_F(KitTest, SelectingWhilePlayingSilencesAndDoesNotRestart) {
  TestSong first = HeldChord(), second = HeldChord();
  Play(first.data());
  Render(0.5);
  PlayerSelectSong(player, second.data());
  EXPECT_EQ(Peak(Render(0.5)), 0);
  const std::uint64_t ticks = KitTicks();
  Render(0.5);
  EXPECT_EQ(KitTicks(), ticks) << "no tick runs until the next start";
  PlayerStart(player);
  EXPECT_GT(Rms(Render(0.5)), 1000);
}

TEST_F(KitTest, ExitGuardSilencesMusicThatWasNeverStopped) {
  TestSong song = HeldChord();
  Play(song.data());
  Render(0.5);
  RunExitHooks();
  EXPECT_FALSE(KitSounding());
  EXPECT_EQ(Peak(Render(0.5)), 0);
}

TEST_F(KitTest, StartWithoutASongStaysSilent) {
  PlayerStart(player);
  EXPECT_FALSE(KitSounding());
  EXPECT_EQ(Peak(Render(0.5)), 0);
}

TEST_F(KitTest, StartBeginsTheSongAfresh) {
  TestSong song = Clicks(4, true);
  Play(song.data());
  const auto first = Render(2.0);
  PlayerDone(player);
  PlayerStart(player);
  EXPECT_EQ(Render(2.0), first);
}

TEST_F(KitTest, TicksRun18Point2TimesPerSecondOfAudio) {
  TestSong song = Clicks(4, true);
  Play(song.data());
  Render(20.0);
  EXPECT_NEAR(static_cast<double>(KitTicks()), 20 * 18.2, 1.0);
}

// The ticks are counted in rendered frames, so the device's buffer size
// changes nothing in the sound.
TEST_F(KitTest, SameAudioWhateverTheBufferSize) {
  TestSong song = Clicks(2, true);
  Play(song.data());
  const auto reference = Render(3.0, 1024);
  for (int chunk : {1, 7, 333, 2423, 2424, 4096, 44100}) {
    PlayerDone(player);
    PlayerStart(player);
    EXPECT_EQ(Render(3.0, chunk), reference) << "chunks of " << chunk;
  }
}

// A click every 16 rows at 2 ticks per row: onsets 32 ticks apart.
TEST_F(KitTest, NotesStartOnTheirRows) {
  TestSong song = Clicks(16, false);
  Play(song.data());
  const auto audio = Render(12.0);
  std::vector<std::size_t> onsets;
  std::optional<std::size_t> last_loud;
  for (std::size_t f = 0; f < audio.size() / kMusicChannels; ++f) {
    if (std::abs(audio[f * kMusicChannels]) < 300) continue;
    if (!last_loud || f - *last_loud > 20000) onsets.push_back(f);
    last_loud = f;
  }
  ASSERT_GE(onsets.size(), 5u);
  // The chip takes its register writes a few frames apart: the start-up's
  // hundred writes hold the first note back by about 5 ms, later ones by less.
  for (std::size_t i = 0; i < onsets.size(); ++i) {
    const double late = static_cast<double>(onsets[i]) - i * 32 * kFramesPerTick;
    EXPECT_GE(late, 0) << "onset " << i;
    EXPECT_LT(late, 0.006 * kMusicRate) << "onset " << i;
  }
  for (std::size_t i = 2; i < onsets.size(); ++i)
    EXPECT_NEAR(static_cast<double>(onsets[i] - onsets[1]), (i - 1) * 32 * kFramesPerTick, 8.0) << "onset " << i;
}

// Two patterns played in a loop sound exactly like the same patterns
// written out three times: the wrap costs no tick and resets nothing.
TEST_F(KitTest, LoopWrapsWithoutAGap) {
  auto build = [](std::initializer_list<std::uint8_t> order) {
    TestSong song(2);
    song.AllChannels(kOrgan).Instrument(3, kClick).Order(order);
    song.Cell(0, 0, 0, 37, 0xF0).Cell(0, 0, 1, 44).Cell(0, 32, 1, 0x7F);
    for (int row = 0; row < 64; row += 4) {
      song.Cell(0, row, 3, static_cast<std::uint8_t>(50 + row / 4));
      song.Cell(1, row, 3, static_cast<std::uint8_t>(70 - row / 4));
    }
    song.Cell(1, 16, 2, 49).Cell(1, 62, 4, 41);  // channel 4 rings on across the wrap
    return song;
  };
  TestSong looped = build({0, 1, 0xFF}), unrolled = build({0, 1, 0, 1, 0, 1, 0xFF});
  const double pass = 128 / 18.2;
  Play(looped.data());
  const auto a = Render(2.5 * pass);
  PlayerDone(player);
  Play(unrolled.data());
  const auto b = Render(2.5 * pass);
  ASSERT_GT(Rms(Slice(b, pass - 0.1, pass + 0.1)), 500) << "the fixture sounds at the wrap";
  EXPECT_TRUE(a == b) << "the looped render differs from the unrolled one";
}

struct UnreachedCase {
  const char *name;
  std::vector<std::uint8_t> order;
  bool loud;
};

void PrintTo(const UnreachedCase &c, std::ostream *out) {
  *out << "order " << HexBytes(c.order) << (c.loud ? " -> sounds" : " -> silent");
}

class UnreachedPatternTest : public KitTest, public testing::WithParamInterface<UnreachedCase> {};

// Pattern 0 is a loud chord, pattern 1 is empty: only order entries that
// play reaches may sound.
TEST_P(UnreachedPatternTest, OnlyPatternsThatPlayReachesSound) {
  const UnreachedCase &c = GetParam();
  TestSong song(2);
  song.AllChannels(kOrgan).Chord(0).Cell(1, 0, 0, 0, 0xF0);
  std::copy(c.order.begin(), c.order.end(), song.bytes.begin() + kOrderListOffset);
  Play(song.data());
  const auto audio = Render(8.0);  // two passes or more
  if (c.loud)
    EXPECT_GT(Rms(audio), 1000);
  else
    EXPECT_EQ(Peak(audio), 0);
}

INSTANTIATE_TEST_SUITE_P(
    OrderLists, UnreachedPatternTest,
    testing::Values(UnreachedCase{"LoudPatternPlayed", {0, 0xFF}, true},
                    UnreachedCase{"StoredPatternNoPositionNames", {1, 0xFF}, false},
                    UnreachedCase{"LeftoverEntriesAfterTheEnd", {1, 0xFF, 0, 0, 0}, false},
                    UnreachedCase{"LeftoversNamingMissingPatterns", {1, 1, 0xFF, 0x11, 0x30, 0x05, 0}, false}),
    [](const testing::TestParamInfo<UnreachedCase> &info) { return std::string(info.param.name); });

struct UnplayableCase {
  const char *name;
  int patterns;
  std::vector<std::uint8_t> order, mended;
  std::uint8_t instrument;  // changed to at row 3 of channel 8
};

void PrintTo(const UnplayableCase &c, std::ostream *out) {
  *out << c.patterns << " stored, order " << HexBytes(c.order) << ", instrument " << int(c.instrument)
       << "; mended: order " << HexBytes(c.mended);
}

class UnplayableSongTest : public KitTest, public testing::WithParamInterface<UnplayableCase> {};

// Songs on which the player would read past its tables: the kit does not
// start them, and the same song mended plays.
TEST_P(UnplayableSongTest, KitStaysSilentAndTheMendedSongSounds) {
  const UnplayableCase &c = GetParam();
  TestSong song(c.patterns);
  song.AllChannels(kOrgan).Chord(0).Cell(0, 3, 8, kInstrumentChange, c.instrument);
  std::copy(c.order.begin(), c.order.end(), song.bytes.begin() + kOrderListOffset);
  Play(song.data());
  EXPECT_FALSE(KitSounding());
  EXPECT_EQ(Peak(Render(2.0)), 0);
  EXPECT_EQ(KitTicks(), 0u);

  PlayerDone(player);
  std::copy(c.mended.begin(), c.mended.end(), song.bytes.begin() + kOrderListOffset);
  song.Cell(0, 3, 8, kInstrumentChange, 8);
  Play(song.data());
  EXPECT_TRUE(KitSounding());
  EXPECT_GT(Rms(Render(2.0)), 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Songs, UnplayableSongTest,
    testing::Values(UnplayableCase{"EndMarkerFirst", 1, {0xFF, 0}, {0, 0xFF}, 8},
                    UnplayableCase{"EndBackToAJump", 2, {0x81, 0, 0xFF}, {0x81, 0, 0x81}, 8},
                    UnplayableCase{"JumpToAJump", 4, {0, 0x83, 0, 0x81}, {0, 0x83, 0, 0}, 8},
                    UnplayableCase{"InstrumentPastTheTable", 1, {0, 0xFF}, {0, 0xFF}, 255}),
    [](const testing::TestParamInfo<UnplayableCase> &info) { return std::string(info.param.name); });

TEST_F(KitTest, ReferenceSongPlays) {
  auto song = ReferenceSong();
  if (!song) GTEST_SKIP() << kReferenceSongAbsent;
  Play(song->data());
  ASSERT_TRUE(KitSounding());
  const auto audio = Render(10.0);
  EXPECT_GT(Rms(Slice(audio, 0, 5)), 300);
  EXPECT_GT(Rms(Slice(audio, 5, 10)), 300);
}

class BuiltInSongTest : public KitTest, public testing::WithParamInterface<int> {};

TEST_P(BuiltInSongTest, PlaysAsMusic) {
  const SongEntry entry = SongTableEntry(GetParam());
  // The songs are compiled from their scores with every build.
  ASSERT_GE(entry.size, kMinSongBytes) << "song " << GetParam() << " is missing from the song table";
  Play(entry.bytes);
  ASSERT_TRUE(KitSounding());
  const auto audio = Render(6.0);
  EXPECT_GT(Rms(Slice(audio, 0, 3)), 300);
  EXPECT_GT(Rms(Slice(audio, 3, 6)), 300);
}

INSTANTIATE_TEST_SUITE_P(Songs, BuiltInSongTest, testing::Range(0, kSongCount),
                         [](const testing::TestParamInfo<int> &info) { return "Song" + std::to_string(info.param); });

}  // namespace
