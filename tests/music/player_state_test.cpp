// The player object's state rules, on an output that only records what it is told.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "exit_guard.h"
#include "player.h"

namespace {

const std::uint8_t kSongA[1] = {0xA};
const std::uint8_t kSongB[1] = {0xB};

class RecordingOutput : public PlayerOutput {
 public:
  void Detect() override { log += "detect "; }
  void Start(const std::uint8_t *song) override {
    log += song == kSongA ? "start(A) " : song == kSongB ? "start(B) " : "start(?) ";
  }
  void Stop() override { log += "stop "; }
  void Release() override { log += "release "; }
  std::string log;
};

enum class Op { Init, SelectA, SelectB, SelectNone, Start, Done };

const char *Name(Op op) {
  switch (op) {
    case Op::Init: return "Init";
    case Op::SelectA: return "Select(A)";
    case Op::SelectB: return "Select(B)";
    case Op::SelectNone: return "Select(none)";
    case Op::Start: return "Start";
    case Op::Done: return "Done";
  }
  return "?";
}

const char *Name(const std::uint8_t *song) { return song == kSongA ? "A" : song == kSongB ? "B" : "none"; }

struct Case {
  const char *name;
  std::vector<Op> ops;
  std::string calls;  // what the output was told, in order
  bool playing;
  const std::uint8_t *song;
};

// "Init, Select(A), Start -> detect start(A); playing A": what a failure shows.
void PrintTo(const Case &c, std::ostream *out) {
  for (std::size_t i = 0; i < c.ops.size(); ++i) *out << (i ? ", " : "") << Name(c.ops[i]);
  *out << " -> " << c.calls.substr(0, c.calls.find_last_not_of(' ') + 1) << (c.playing ? "; playing " : "; idle, song ")
       << Name(c.song);
}

// The four operations drive a recording output; the reader's comes back after.
class RecordingOutputTest : public testing::Test {
 protected:
  void SetUp() override { UsePlayerOutput(output); }
  void TearDown() override {
    RunExitHooks();
    UsePlayerOutput(DeviceOutput());
  }
  RecordingOutput output;
  Player player;
};

class PlayerStateTest : public RecordingOutputTest, public testing::WithParamInterface<Case> {};

TEST_P(PlayerStateTest, FollowsTheStateTable) {
  const Case &c = GetParam();
  for (Op op : c.ops) {
    switch (op) {
      case Op::Init: PlayerInit(player); break;
      case Op::SelectA: PlayerSelectSong(player, kSongA); break;
      case Op::SelectB: PlayerSelectSong(player, kSongB); break;
      case Op::SelectNone: PlayerSelectSong(player, nullptr); break;
      case Op::Start: PlayerStart(player); break;
      case Op::Done: PlayerDone(player); break;
    }
  }
  EXPECT_EQ(output.log, c.calls);
  EXPECT_EQ(player.Playing, c.playing);
  EXPECT_EQ(player.Song, c.song);
}

using enum Op;
INSTANTIATE_TEST_SUITE_P(
    Transitions, PlayerStateTest,
    testing::Values(
        Case{"InitDetectsTheCardOnly", {Init}, "detect ", false, nullptr},
        Case{"SelectAttachesWithoutStarting", {Init, SelectA}, "detect ", false, kSongA},
        Case{"StartPlaysTheAttachedSong", {Init, SelectA, Start}, "detect start(A) ", true, kSongA},
        Case{"StartWithoutSongDoesNothing", {Init, Start}, "detect ", false, nullptr},
        Case{"StartAfterSelectingNoSongDoesNothing", {Init, SelectA, SelectNone, Start}, "detect ", false,
             nullptr},
        Case{"StartTwiceStartsOnce", {Init, SelectA, Start, Start}, "detect start(A) ", true, kSongA},
        Case{"SelectWhilePlayingStopsAndDoesNotRestart",
             {Init, SelectA, Start, SelectB},
             "detect start(A) stop ",
             false,
             kSongB},
        Case{"StartAfterThatPlaysTheNewSongAfresh",
             {Init, SelectA, Start, SelectB, Start},
             "detect start(A) stop start(B) ",
             true,
             kSongB},
        Case{"SelectWhileIdleTouchesNothing", {Init, SelectA, SelectB}, "detect ", false, kSongB},
        Case{"DoneWhilePlayingStops", {Init, SelectA, Start, Done}, "detect start(A) stop ", false, kSongA},
        Case{"DoneWhileIdleTouchesNothing", {Init, SelectA, Done}, "detect ", false, kSongA},
        Case{"DoneWithoutSongTouchesNothing", {Init, Done}, "detect ", false, nullptr},
        Case{"DoneTwiceStopsOnce", {Init, SelectA, Start, Done, Done}, "detect start(A) stop ", false, kSongA},
        Case{"InitForgetsSongAndPlayingFlag", {Init, SelectA, Start, Init}, "detect start(A) detect ", false,
             nullptr}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

class PlayerExitTest : public RecordingOutputTest {};

TEST_F(PlayerExitTest, ExitGuardReleasesTheOutputWhenTheProgramEndsWhilePlaying) {
  PlayerInit(player);
  PlayerSelectSong(player, kSongA);
  PlayerStart(player);
  RunExitHooks();
  EXPECT_EQ(output.log, "detect start(A) release ");
}

TEST_F(PlayerExitTest, ExitGuardReleasesOnceHoweverOftenInitRan) {
  PlayerInit(player);
  PlayerInit(player);
  RunExitHooks();
  RunExitHooks();
  EXPECT_EQ(output.log, "detect detect release ");
}

TEST_F(PlayerExitTest, NormalEndThenExitGuardStopsOnceAndReleases) {
  PlayerInit(player);
  PlayerSelectSong(player, kSongA);
  PlayerStart(player);
  PlayerDone(player);
  RunExitHooks();
  EXPECT_EQ(output.log, "detect start(A) stop release ");
}

}  // namespace
