#include <gtest/gtest.h>

#include "palette.h"
#include "scripted.h"

namespace {

class PaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartConsole(&front);
    // Something in every register, 64-255 included, to see what changes.
    for (int n = 0; n < 256; ++n)
      WriteDac(n, DacEntry{static_cast<std::uint8_t>(n % 64), static_cast<std::uint8_t>((n * 7) % 64),
                           static_cast<std::uint8_t>(63 - n % 64)});
    for (int n = 0; n < 256; ++n) before[n] = ReadDac(n);
    SavePalette();
  }
  ScriptedFrontend front;
  DacEntry before[256];
};

TEST_F(PaletteTest, ScalesEachComponentByLevelDiv63) {
  WriteDac(3, DacEntry{63, 42, 1});
  SavePalette();
  struct Case {
    std::uint8_t level;
    DacEntry expected;
  } cases[] = {
      {63, {63, 42, 1}}, {32, {32, 21, 0}}, {31, {31, 20, 0}}, {2, {2, 1, 0}}, {1, {1, 0, 0}}, {0, {0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.level));
    SetFadeLevel(c.level);
    EXPECT_EQ(ReadDac(3), c.expected);
  }
}

TEST_F(PaletteTest, LevelZeroBlacksRegisters0To63AndLeavesTheRest) {
  SetFadeLevel(0);
  for (int n = 0; n < 64; ++n) EXPECT_EQ(ReadDac(n), (DacEntry{0, 0, 0})) << n;
  for (int n = 64; n < 256; ++n) EXPECT_EQ(ReadDac(n), before[n]) << n;
}

TEST_F(PaletteTest, FadeOutThenInRestoresTheSnapshotInSixtyFourStepsEach) {
  const int presents = front.presents;
  const std::size_t frames = front.frames.size();
  const std::int64_t start = front.NowMs();
  FadeOut(10);
  EXPECT_EQ(front.NowMs() - start, 640);
  for (int n = 0; n < 64; ++n) EXPECT_EQ(ReadDac(n), (DacEntry{0, 0, 0}));
  FadeIn(7);
  EXPECT_EQ(front.NowMs() - start, 640 + 64 * 7);
  for (int n = 0; n < 256; ++n) EXPECT_EQ(ReadDac(n), before[n]) << n;
  // What a viewer sees: every level once, in order, each its own frame
  // (white, register 63, is at the level itself), and each step shown once.
  std::vector<int> levels;
  for (std::size_t f = frames; f < front.frames.size(); ++f) levels.push_back(front.frames[f].screen.dac[63].red);
  std::vector<int> expected;
  for (int level = 63; level >= 0; --level) expected.push_back(level);
  for (int level = 1; level <= 63; ++level) expected.push_back(level);
  EXPECT_EQ(levels, expected);
  EXPECT_EQ(front.presents - presents, 2 * 64) << "one present a step";
}

TEST_F(PaletteTest, TheTimeAFrameTakesComesOutOfThePauseNotOnTopOfIt) {
  // Frames slower than the pause: no step waits, every level is still shown.
  front.present_cost_ms = 15;
  std::int64_t start = front.NowMs();
  const int presents = front.presents;
  FadeOut(10);
  EXPECT_EQ(front.NowMs() - start, 64 * 15);
  EXPECT_EQ(front.presents - presents, 64);
  // Frames faster than the pause: the fade takes 64 pauses, not a frame more.
  front.present_cost_ms = 3;
  start = front.NowMs();
  FadeIn(10);
  EXPECT_EQ(front.NowMs() - start, 640);
  for (int n = 0; n < 64; ++n) EXPECT_EQ(ReadDac(n), before[n]) << n;
}

TEST_F(PaletteTest, FadeWithoutPauseTakesNoTimeButShowsEveryLevel) {
  FadeOut(0);
  const std::size_t frames = front.frames.size();
  const int presents = front.presents;
  FadeIn(0);
  EXPECT_EQ(front.NowMs(), 0);
  EXPECT_EQ(front.presents - presents, 64);
  // Register 7 holds (7, 49, 56): only some levels change it, but the frames
  // that differ climb back to the snapshot.
  EXPECT_GT(front.frames.size(), frames + 50);
  EXPECT_EQ(front.frames.back().screen.dac[7], before[7]);
}

TEST_F(PaletteTest, SnapshotTakenAtFullBrightnessIsWhatFadeInReturnsTo) {
  FadeOut(0);
  FadeIn(0);
  SavePalette();
  for (int n = 0; n < 64; ++n) EXPECT_EQ(PaletteSnapshot()[n], before[n]);
}

}  // namespace
