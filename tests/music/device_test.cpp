// The device output on SDL's audio drivers that need no hardware: "dummy"
// runs the callback on SDL's audio thread in real time, "disk" also writes
// what it plays to a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "temp_dir.h"
#include "audio.h"
#include "exit_guard.h"
#include "kit.h"
#include "player.h"
#include "test_song.h"

namespace {

using namespace std::chrono_literals;

TestSong HeldChord() {
  TestSong song(1);
  song.AllChannels(kOrgan).Order({0, 0xFF}).Chord(0);
  for (int row = 0; row < 64; row += 8) song.Cell(0, row, 8, static_cast<std::uint8_t>(60 + row / 8));
  return song;
}

// Waits for something the audio thread does; false if it never happens.
bool Eventually(const std::function<bool()> &done) {
  for (int i = 0; i < 6000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

// Whether the callback stays out for a while.
bool CallbackStaysOut() {
  const std::uint64_t before = AudioCallbacks();
  std::this_thread::sleep_for(150ms);
  return AudioCallbacks() == before;
}

class DeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    UsePlayerOutput(DeviceOutput());
    PlayerInit(player);
    ASSERT_TRUE(AudioIsOpen()) << "SDL's dummy driver should give a device";
  }
  void TearDown() override {
    PlayerDone(player);
    RunExitHooks();
  }
  Player player;
  TestSong song = HeldChord();
};

TEST_F(DeviceTest, CallbackRunsFromPlayerStartUntilPlayerDone) {
  EXPECT_TRUE(CallbackStaysOut()) << "the device opens paused";
  PlayerSelectSong(player, song.data());
  PlayerStart(player);
  ASSERT_TRUE(Eventually([] { return KitTicks() >= 5; })) << "no ticks from the device";
  PlayerDone(player);
  EXPECT_FALSE(KitSounding());
  EXPECT_TRUE(CallbackStaysOut());
}

TEST_F(DeviceTest, SelectingWhilePlayingStopsTheCallback) {
  PlayerSelectSong(player, song.data());
  PlayerStart(player);
  ASSERT_TRUE(Eventually([] { return KitTicks() >= 2; }));
  PlayerSelectSong(player, song.data());
  EXPECT_TRUE(CallbackStaysOut());
  PlayerStart(player);
  EXPECT_TRUE(Eventually([] { return KitTicks() >= 2; })) << "a new start plays again";
}

TEST_F(DeviceTest, ExitGuardStopsTheMusicAndClosesTheDevice) {
  PlayerSelectSong(player, song.data());
  PlayerStart(player);
  ASSERT_TRUE(Eventually([] { return KitTicks() >= 2; }));
  RunExitHooks();
  EXPECT_FALSE(AudioIsOpen());
  EXPECT_FALSE(KitSounding());
  EXPECT_TRUE(CallbackStaysOut());
}

TEST_F(DeviceTest, NoLoopingWhileSuspended) {
  PlayerSelectSong(player, song.data());
  PlayerStart(player);
  ASSERT_TRUE(Eventually([] { return KitTicks() >= 2; }));
  RunSuspendHooks();
  EXPECT_TRUE(CallbackStaysOut());
  const std::uint64_t ticks = KitTicks();
  RunResumeHooks();
  EXPECT_TRUE(Eventually([ticks] { return KitTicks() > ticks + 2; })) << "the music goes on after resume";
}

TEST_F(DeviceTest, SuspendWhileIdleLeavesTheDevicePaused) {
  RunSuspendHooks();
  RunResumeHooks();
  EXPECT_TRUE(CallbackStaysOut());
}

// The disk driver records what the device was given: after its paused
// start, exactly what the kit renders for the song.
TEST(DiskDevice, PlaysWhatTheKitRenders) {
  TempDir dir;
  const std::string file = (dir.path() / "out.raw").string();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  Player player;
  TestSong song = HeldChord();
  UsePlayerOutput(DeviceOutput());
  PlayerInit(player);
  ASSERT_TRUE(AudioIsOpen());
  PlayerSelectSong(player, song.data());
  PlayerStart(player);
  ASSERT_TRUE(Eventually([] { return KitTicks() >= 40; }));
  PlayerDone(player);
  RunExitHooks();
  const std::string raw = ReadBytes(file);
  std::vector<std::int16_t> played(raw.size() / 2);
  std::memcpy(played.data(), raw.data(), played.size() * 2);
  auto first_sound = std::find_if(played.begin(), played.end(), [](std::int16_t s) { return s != 0; });
  ASSERT_NE(first_sound, played.end()) << "nothing but silence on disk";
  const std::size_t silent_before = static_cast<std::size_t>(first_sound - played.begin());

  // Two seconds (36 ticks) of the song, rendered offline from its start.
  UsePlayerOutput(OfflineOutput());
  PlayerInit(player);
  PlayerSelectSong(player, song.data());
  PlayerStart(player);
  std::vector<std::int16_t> expected(2 * kMusicRate * kMusicChannels);
  KitRender(expected.data(), 2 * kMusicRate);
  PlayerDone(player);
  RunExitHooks();
  UsePlayerOutput(DeviceOutput());
  const std::size_t lead = std::find_if(expected.begin(), expected.end(), [](std::int16_t s) { return s != 0; }) -
                           expected.begin();
  ASSERT_GE(silent_before, lead);
  EXPECT_EQ((silent_before - lead) % (1024 * kMusicChannels), 0u)
      << "before the start the paused device wrote whole buffers of silence";
  ASSERT_GE(played.end() - first_sound, static_cast<long>(expected.size() - lead));
  EXPECT_TRUE(std::equal(expected.begin() + lead, expected.end(), first_sound));
}

// Whatever driver SDL ends up with, or none, neither SDL nor the sound
// libraries under it write a word to the screen.
class QuietDriverTest : public testing::TestWithParam<const char *> {};

TEST_P(QuietDriverTest, NothingIsPrinted) {
  TempDir dir;
  setenv("SDL_AUDIODRIVER", GetParam(), 1);
  setenv("SDL_DISKAUDIOFILE", (dir.path() / "out.raw").c_str(), 1);
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved_out = dup(1), saved_err = dup(2);
  std::FILE *capture = std::tmpfile();
  dup2(fileno(capture), 1);
  dup2(fileno(capture), 2);

  Player player;
  TestSong song = HeldChord();
  UsePlayerOutput(DeviceOutput());
  PlayerInit(player);
  PlayerSelectSong(player, song.data());
  PlayerStart(player);
  std::this_thread::sleep_for(50ms);
  PlayerDone(player);
  RunExitHooks();

  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  std::string printed;
  std::rewind(capture);
  for (int c; (c = std::fgetc(capture)) != EOF;) printed += static_cast<char>(c);
  std::fclose(capture);
  EXPECT_EQ(printed, "");
  EXPECT_FALSE(player.Playing);
  EXPECT_FALSE(AudioIsOpen());
}

INSTANTIATE_TEST_SUITE_P(Drivers, QuietDriverTest,
                         testing::Values("", "none", "nosuchdriver", "alsa", "pulseaudio", "pipewire", "sndio",
                                         "dsp", "dummy", "disk"),
                         [](const testing::TestParamInfo<const char *> &info) {
                           return *info.param ? std::string(info.param) : std::string("default");
                         });

}  // namespace
