// The render tool's parts: one pass's length, the audio it renders (the
// kit's own), a chunk at a time, the WAV file around it, and the lengths it
// takes.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "exit_guard.h"
#include "hostile_songs.h"
#include "kit.h"
#include "player.h"
#include "song_bytes.h"
#include "song_render.h"
#include "temp_dir.h"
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
  if (!song) GTEST_SKIP() << kReferenceSongAbsent;
  EXPECT_EQ(PassTicks(song->data()), 1796u);
}

TEST(FramesForTicks, EighteenPointTwoTicksASecond) {
  EXPECT_EQ(FramesForTicks(0), 0u);
  EXPECT_NEAR(static_cast<double>(FramesForTicks(1092)), 60.0 * kMusicRate, 1.0);
  EXPECT_NEAR(static_cast<double>(FramesForTicks(182)), 10.0 * kMusicRate, 1.0);
}

// The render as the chunks it hands over, joined.
std::vector<std::int16_t> Rendered(const std::uint8_t *song, std::uint64_t frames, std::vector<int> *chunks = nullptr) {
  std::vector<std::int16_t> audio;
  const bool whole = RenderSong(song, frames, [&](const std::int16_t *samples, int n) {
    audio.insert(audio.end(), samples, samples + n * kMusicChannels);
    if (chunks) chunks->push_back(n);
    return true;
  });
  EXPECT_TRUE(whole);
  return audio;
}

TestSong Tune() {
  TestSong song(1);
  song.AllChannels(kOrgan).Order({0, 0xFF}).Chord(0).Cell(0, 0, 0, 0, 0xF0);
  for (int row = 0; row < 64; row += 3) song.Cell(0, row, 5, static_cast<std::uint8_t>(40 + row / 3));
  return song;
}

TEST(RenderSong, IsWhatTheKitPlaysInDeviceSizedChunks) {
  TestSong song = Tune();
  std::vector<int> chunks;
  const auto rendered = Rendered(song.data(), 3 * kMusicRate + 17, &chunks);
  ASSERT_EQ(rendered.size(), (3u * kMusicRate + 17) * kMusicChannels);
  EXPECT_FALSE(KitSounding()) << "the tool stops the player when done";
  ASSERT_EQ(chunks.size(), (3u * kMusicRate + 17 + kRenderChunk - 1) / kRenderChunk);
  for (std::size_t i = 0; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i], kRenderChunk) << i;
  EXPECT_EQ(chunks.back(), (3 * kMusicRate + 17) % kRenderChunk);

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

TEST(RenderSong, SinkRefusingStopsTheRender) {
  TestSong song = Tune();
  int calls = 0;
  EXPECT_FALSE(RenderSong(song.data(), 10 * kRenderChunk, [&](const std::int16_t *, int) { return ++calls < 3; }));
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(KitSounding());
}

TEST(PassTicks, UnplayableSongIsNoPass) {
  int unplayable = 0;
  for (const HostileSong &song : HostileSongs()) {
    if (song.bytes.size() < kMinSongBytes || song.bytes.size() > kMaxSongBytes) continue;
    // Padded as the tool pads a file, so that sizing the song stays inside.
    std::vector<std::uint8_t> padded = song.bytes;
    padded.resize(kMaxSongBytes, 0);
    if (!SongCanPlay(padded.data(), SongSize(padded.data()), nullptr)) {
      EXPECT_EQ(PassTicks(padded.data()), 0u) << song.name;
      ++unplayable;
    }
  }
  EXPECT_EQ(unplayable, 8) << "the cases whose fault is in the order list or the rows, not the size";
  std::vector<std::uint8_t> zeros(kMaxSongBytes, 0);
  zeros[kOrderListOffset] = kOrderEnd;
  EXPECT_EQ(PassTicks(zeros.data()), 0u);
}

void ExpectHeader(const std::string &wav, std::uint64_t frames) {
  ASSERT_GE(wav.size(), 44u);
  const std::uint64_t data = frames * kMusicChannels * 2;
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(Le(wav, 4, 4), 36 + data);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le(wav, 16, 4), 16u);
  EXPECT_EQ(Le(wav, 20, 2), 1u);  // PCM
  EXPECT_EQ(Le(wav, 22, 2), static_cast<std::uint32_t>(kMusicChannels));
  EXPECT_EQ(Le(wav, 24, 4), static_cast<std::uint32_t>(kMusicRate));
  EXPECT_EQ(Le(wav, 28, 4), static_cast<std::uint32_t>(kMusicRate * kMusicChannels * 2));
  EXPECT_EQ(Le(wav, 32, 2), static_cast<std::uint32_t>(kMusicChannels * 2));
  EXPECT_EQ(Le(wav, 34, 2), 16u);
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(Le(wav, 40, 4), data);
}

TEST(WavHeader, DescribesTheSamplesThatFollow) {
  const std::string header = WavHeader(5);
  EXPECT_EQ(header.size(), 44u);
  ExpectHeader(header, 5);
}

TEST(WavHeader, LongestFileFillsTheThirtyTwoBitSizes) {
  const std::string header = WavHeader(kMaxWavFrames);
  ExpectHeader(header, kMaxWavFrames);
  EXPECT_EQ(Le(header, 4, 4), 0xFFFFFFFFu - 3) << "the RIFF size, 4 bytes short of overflowing";
  EXPECT_GT(36 + (kMaxWavFrames + 1) * 4, 0xFFFFFFFFull) << "one frame more would not fit";
}

TEST(WriteWav, FileIsTheHeaderThenTheSamplesLittleEndian) {
  TempDir dir;
  TestSong song = Tune();
  const std::uint64_t frames = 2 * kRenderChunk + 300;
  std::string why;
  ASSERT_TRUE(WriteWav(song.data(), frames, "out.wav", &why)) << why;
  const std::string wav = ReadBytes("out.wav");
  ASSERT_EQ(wav.size(), 44 + frames * kMusicChannels * 2);
  ExpectHeader(wav, frames);
  const auto audio = Rendered(song.data(), frames);
  ASSERT_GT(Rms(audio), 1000);
  for (std::size_t i = 0; i < audio.size(); ++i)
    ASSERT_EQ(static_cast<std::int16_t>(Le(wav, 44 + 2 * i, 2)), audio[i]) << i;
}

TEST(WriteWav, RefusesWhatAWavFileCannotHoldOrAPathCannotTake) {
  TempDir dir;
  TestSong song = Tune();
  std::string why;
  EXPECT_FALSE(WriteWav(song.data(), kMaxWavFrames + 1, "long.wav", &why));
  EXPECT_EQ(why, "1073741815 frames: a WAV file holds at most 1073741814");
  EXPECT_FALSE(std::filesystem::exists("long.wav")) << "refused before the file is made";
  EXPECT_FALSE(WriteWav(song.data(), 100, "no/such/dir.wav", &why));
  EXPECT_EQ(why, "'no/such/dir.wav': No such file or directory");
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_FALSE(WriteWav(song.data(), 100000, "/dev/full", &why));
    EXPECT_EQ(why, "'/dev/full': No space left on device");
  }
}

struct SecondsCase {
  const char *text;
  std::uint64_t frames;  // 0: refused
  const char *reason;
};

void PrintTo(const SecondsCase &c, std::ostream *out) { *out << "--seconds '" << c.text << "'"; }

class FramesForSecondsTest : public testing::TestWithParam<SecondsCase> {};

TEST_P(FramesForSecondsTest, FramesOrTheReason) {
  const SecondsCase &c = GetParam();
  std::string why;
  const auto frames = FramesForSeconds(c.text, &why);
  if (c.frames) {
    ASSERT_TRUE(frames.has_value()) << why;
    EXPECT_EQ(*frames, c.frames);
  } else {
    EXPECT_FALSE(frames.has_value());
    EXPECT_EQ(why, c.reason);
  }
}

constexpr const char *kTooLong = "at most 24347.886, the 6 h 45 min a WAV file's 32-bit sizes hold";

INSTANTIATE_TEST_SUITE_P(
    Values, FramesForSecondsTest,
    testing::Values(SecondsCase{"1", 44100, ""}, SecondsCase{"0.5", 22050, ""}, SecondsCase{"2e1", 882000, ""},
                    SecondsCase{"0.00002", 1, ""}, SecondsCase{"24347.886", 1073741773, ""},
                    SecondsCase{"24347.887", 0, kTooLong}, SecondsCase{"100000", 0, kTooLong},
                    SecondsCase{"1e30", 0, kTooLong}, SecondsCase{"inf", 0, kTooLong},
                    SecondsCase{"1e400", 0, kTooLong}, SecondsCase{"nan", 0, "not a number of seconds"},
                    SecondsCase{"", 0, "not a number of seconds"}, SecondsCase{"abc", 0, "not a number of seconds"},
                    SecondsCase{"5s", 0, "not a number of seconds"}, SecondsCase{"1 ", 0, "not a number of seconds"},
                    SecondsCase{"0", 0, "a length must be above 0"},
                    SecondsCase{"-0", 0, "a length must be above 0"},
                    SecondsCase{"-1", 0, "a length must be above 0"},
                    SecondsCase{"-inf", 0, "a length must be above 0"},
                    SecondsCase{"0.00001", 0, "shorter than one frame (1/44100 s)"},
                    SecondsCase{"1e-400", 0, "shorter than one frame (1/44100 s)"}));

}  // namespace
