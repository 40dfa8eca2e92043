// The render tool's parts: one pass's length, the audio it renders (the
// kit's own), and the WAV file around it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "exit_guard.h"
#include "kit.h"
#include "player.h"
#include "song_render.h"
#include "test_song.h"

namespace {

std::uint32_t Le(const std::string &b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

struct PassCase {
  const char *name;
  int patterns;
  std::vector<std::uint8_t> order;
  std::vector<std::array<int, 4>> cells;  // pattern, row, channel, effect
  std::uint64_t ticks;
};

void PrintTo(const PassCase &c, std::ostream *out) {
  *out << c.patterns << " stored, order " << HexBytes(c.order);
  for (auto [p, row, channel, effect] : c.cells)
    *out << ", effect " << HexBytes({static_cast<std::uint8_t>(effect)}) << " in pattern " << p << " row " << row;
  *out << " -> " << c.ticks << " ticks";
}

class PassTicksTest : public testing::TestWithParam<PassCase> {};

TEST_P(PassTicksTest, CountsTheTicksOfOnePass) {
  const PassCase &c = GetParam();
  TestSong song(c.patterns);
  std::copy(c.order.begin(), c.order.end(), song.bytes.begin() + kOrderListOffset);
  for (auto [p, row, channel, effect] : c.cells) song.Cell(p, row, channel, 0, static_cast<std::uint8_t>(effect));
  EXPECT_EQ(PassTicks(song.data()), c.ticks);
}

// Rows x ticks per row; the default speed is 2 ticks a row, Fx makes it x + 1.
INSTANTIATE_TEST_SUITE_P(
    Songs, PassTicksTest,
    testing::Values(PassCase{"OnePositionDefaultSpeed", 1, {0, 0xFF}, {}, 128},
                    PassCase{"ThreePositions", 2, {0, 1, 0, 0xFF}, {}, 384},
                    PassCase{"OneTickPerRow", 1, {0, 0xFF}, {{0, 0, 0, 0xF0}}, 64},
                    PassCase{"ThreeTicksPerRow", 1, {0, 0, 0xFF}, {{0, 0, 0, 0xF2}}, 384},
                    // A break after row 43 of the second position: 64 + 44 rows.
                    PassCase{"PatternBreak", 2, {0, 1, 0xFF}, {{1, 43, 5, 0x01}}, 216},
                    PassCase{"LeftoversAfterTheEndDoNotCount", 2, {0, 0xFF, 1, 1, 1}, {}, 128}),
    [](const testing::TestParamInfo<PassCase> &info) { return std::string(info.param.name); });

TEST(PassTicks, ReferenceSong) {
  auto song = ReferenceSong();
  if (!song) GTEST_SKIP() << "no reference song";
  EXPECT_EQ(PassTicks(song->data()), 1796u);
}

TEST(FramesForTicks, EighteenPointTwoTicksASecond) {
  EXPECT_EQ(FramesForTicks(0), 0u);
  EXPECT_NEAR(static_cast<double>(FramesForTicks(1092)), 60.0 * kMusicRate, 1.0);
  EXPECT_NEAR(static_cast<double>(FramesForTicks(182)), 10.0 * kMusicRate, 1.0);
}

TEST(RenderSong, IsWhatTheKitPlays) {
  TestSong song(1);
  song.AllChannels(kOrgan).Order({0, 0xFF}).Chord(0).Cell(0, 0, 0, 0, 0xF0);
  for (int row = 0; row < 64; row += 3) song.Cell(0, row, 5, static_cast<std::uint8_t>(40 + row / 3));
  const auto rendered = RenderSong(song.data(), 3 * kMusicRate + 17);
  ASSERT_EQ(rendered.size(), (3u * kMusicRate + 17) * kMusicChannels);
  EXPECT_FALSE(KitSounding()) << "the tool stops the player when done";

  Player player;
  UsePlayerOutput(OfflineOutput());
  PlayerInit(player);
  PlayerSelectSong(player, song.data());
  PlayerStart(player);
  std::vector<std::int16_t> direct(rendered.size());
  KitRender(direct.data(), static_cast<int>(direct.size() / kMusicChannels));
  PlayerDone(player);
  RunExitHooks();
  UsePlayerOutput(DeviceOutput());
  EXPECT_GT(Rms(rendered), 1000);
  EXPECT_TRUE(rendered == direct);
}

TEST(WavBytes, HeaderDescribesTheSamplesThatFollow) {
  const std::vector<std::int16_t> audio = {0, 1, -1, 32767, -32768, 1234};
  const std::string wav = WavBytes(audio);
  ASSERT_EQ(wav.size(), 44 + audio.size() * 2);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(Le(wav, 4, 4), wav.size() - 8);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le(wav, 16, 4), 16u);
  EXPECT_EQ(Le(wav, 20, 2), 1u);  // PCM
  EXPECT_EQ(Le(wav, 22, 2), static_cast<std::uint32_t>(kMusicChannels));
  EXPECT_EQ(Le(wav, 24, 4), static_cast<std::uint32_t>(kMusicRate));
  EXPECT_EQ(Le(wav, 28, 4), static_cast<std::uint32_t>(kMusicRate * kMusicChannels * 2));
  EXPECT_EQ(Le(wav, 32, 2), static_cast<std::uint32_t>(kMusicChannels * 2));
  EXPECT_EQ(Le(wav, 34, 2), 16u);
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(Le(wav, 40, 4), audio.size() * 2);
  for (std::size_t i = 0; i < audio.size(); ++i)
    EXPECT_EQ(static_cast<std::int16_t>(Le(wav, 44 + 2 * i, 2)), audio[i]) << i;
}

}  // namespace
