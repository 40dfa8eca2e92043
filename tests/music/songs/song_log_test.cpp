// The golden logs: what each built-in song writes to the chip in its first
// minute, against the copy kept in tests/music/songs/logs. A changed score or
// a changed player shows here as a diff; when the change is meant, the logs
// are written again and the diff goes into the commit with it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "song_log.h"
#include "songs.h"
#include "test_song.h"

namespace {

constexpr const char *kRegenerate =
    "if the change is meant: cmake --build build --target song-logs, then review "
    "git diff --word-diff tests/music/songs/logs";

std::string Line(const std::string &text, std::size_t number) {
  std::istringstream in(text);
  std::string line;
  for (std::size_t i = 0; i <= number && std::getline(in, line); ++i) {
  }
  return line.size() > 160 ? line.substr(0, 160) + " ..." : line;
}

class SongLogTest : public testing::TestWithParam<int> {};

TEST_P(SongLogTest, MatchesTheGoldenLog) {
  const std::string path = std::string(TAVRIN_SONG_LOGS) + "/song" + std::to_string(GetParam()) + ".log";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no " << path << "; " << kRegenerate;
  const std::string golden((std::istreambuf_iterator<char>(in)), {});
  const std::string log = BuiltInSongLog(GetParam());
  if (log == golden) return;
  std::size_t line = 0, at = 0;
  while (at < log.size() && at < golden.size() && log[at] == golden[at]) line += log[at++] == '\n';
  ADD_FAILURE() << path << " differs from line " << line + 1 << ":\n  kept:   " << Line(golden, line)
                << "\n  played: " << Line(log, line) << "\n" << kRegenerate;
}

INSTANTIATE_TEST_SUITE_P(Songs, SongLogTest, testing::Range(0, kSongCount),
                         [](const testing::TestParamInfo<int> &info) { return "Song" + std::to_string(info.param); });

// The log itself: a song of one note shows the note's writes on its row's
// tick and nothing on the ticks between, and the wrap where the pass ends.
TEST(SongLog, ShowsEachTicksWritesAndTheWrap) {
  TestSong song(1);
  song.AllChannels(kOrgan).Order({0, 0xFF}).Cell(0, 0, 0, 0, 0xF0).Cell(0, 2, 3, 49);
  const std::string log = SongLog(song.data(), song.bytes.size(), 70);
  EXPECT_EQ(log.rfind("load init ", 0), 0u) << log.substr(0, 80);
  EXPECT_NE(log.find("\n0001 18.2\n"), std::string::npos) << "tick 1 plays an empty row";
  // Row 2 is tick 2 at one tick a row: key off, frequency, key on for channel 3.
  const std::string tick2 = Line(log, 3);
  EXPECT_EQ(tick2.rfind("0002 18.2 b3<-00 a3<-", 0), 0u) << tick2;
  EXPECT_NE(tick2.find(" b3<-"), tick2.rfind(" b3<-")) << tick2;
  EXPECT_EQ(Line(log, 64 + 1).rfind("0064 18.2 wrap", 0), 0u) << Line(log, 65);
  EXPECT_EQ(log.find("wrap"), log.rfind("wrap")) << "only the first wrap is marked";
  EXPECT_EQ(Line(log, 70).substr(0, 4), "0069");
  EXPECT_EQ(Line(log, 71), "") << "70 ticks";
}

}  // namespace
