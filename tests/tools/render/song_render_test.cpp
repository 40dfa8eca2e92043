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

// Checks the render code in the test's own process, along the way a song takes: ticks of one pass,
// ticks to frames, frames to samples passed to a sink, samples to a WAV file. It also covers the
// text forms of lengths and channel lists, and songs with channels taken out. Rendered joins the
// sink's chunks into one buffer, which other tests compare with the player, the file or the muted
// parts; Le reads the file's numbers, lowest byte first. The player's output is shared by the
// whole process, so the test that switches it puts it back.
std::uint32_t Le(const std::string &b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

// patterns is how many the song stores, while order decides which are played and how often.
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
  // The list goes in raw, with whatever follows its 0xFF, as the case with leftovers needs.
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

// The rate is 18.2 exactly: 1092 / 18.2 = 60 s and 182 / 18.2 = 10 s. The PC timer's closer
// figure, 18.2065, would miss the first by over 900 frames, far beyond the tolerance of one.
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

// Effect F0 sets one tick a row, so a pass is 64 ticks, about 3.5 s. The running notes fall on
// rows 0, 3, ... 63 and rise from 40 to 61.
TestSong Tune() {
  TestSong song(1);
  song.AllChannels(kOrgan).Order({0, 0xFF}).Chord(0).Cell(0, 0, 0, 0, 0xF0);
  for (int row = 0; row < 64; row += 3) song.Cell(0, row, 5, static_cast<std::uint8_t>(40 + row / 3));
  return song;
}

TEST(RenderSong, IsWhatTheKitPlaysInDeviceSizedChunks) {
  TestSong song = Tune();
  std::vector<int> chunks;
  // The 17 extra frames are there to leave a short last chunk; with a length that is a whole
  // number of chunks, the remainder checked below would be 0 and not the last chunk's size.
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
  // One call for the whole length: equality below shows that cutting a render into chunks changes
  // no sample.
  KitRender(direct.data(), static_cast<int>(direct.size() / kMusicChannels));
  PlayerDone(player);
  RunExitHooks();
  // The output is not part of the Player object, so it would stay offline for later tests in this
  // process.
  UsePlayerOutput(DeviceOutput());
  // Two silent buffers would be equal as well, so loudness is checked first.
  EXPECT_GT(Rms(rendered), 1000);
  EXPECT_TRUE(rendered == direct);
}

TEST(RenderSong, SinkRefusingStopsTheRender) {
  TestSong song = Tune();
  int calls = 0;
  // The sink accepts chunks 1 and 2 and refuses the third; a count of 3 out of 10 shows that
  // nothing is sent after a refusal.
  EXPECT_FALSE(RenderSong(song.data(), 10 * kRenderChunk, [&](const std::int16_t *, int) { return ++calls < 3; }));
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(KitSounding());
}

TEST(PassTicks, UnplayableSongIsNoPass) {
  int unplayable = 0;
  for (const HostileSong &song : HostileSongs()) {
    // Songs too short or too long are left out, because bringing them to the full size below would
    // hide the one fault and cut off the other.
    if (song.bytes.size() < kMinSongBytes || song.bytes.size() > kMaxSongBytes) continue;
    // Padded as the tool pads a file, so that sizing the song stays inside.
    std::vector<std::uint8_t> padded = song.bytes;
    padded.resize(kMaxSongBytes, 0);
    if (!SongCanPlay(padded.data(), SongSize(padded.data()), nullptr)) {
      EXPECT_EQ(PassTicks(padded.data()), 0u) << song.name;
      ++unplayable;
    }
  }
  // The count keeps the loop from passing with nothing checked, and has to follow when such a song
  // is added to or taken from the hostile ones.
  EXPECT_EQ(unplayable, 8) << "the cases whose fault is in the order list or the rows, not the size";
  std::vector<std::uint8_t> zeros(kMaxSongBytes, 0);
  zeros[kOrderListOffset] = kOrderEnd;
  EXPECT_EQ(PassTicks(zeros.data()), 0u);
}

// The helper returns void because ASSERT_GE needs that; a failed assertion leaves the helper, not
// the calling test. For 5 frames it expects 20 bytes of data and a RIFF size of 56.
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
  // 1073741814 x 4 + 36 = 4294967292; one more frame gives 4294967296, which is 0 in 32 bits.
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
  // Sample i starts at byte 44 + 2i. The cast restores the sign: bytes FE FF read as 65534 and
  // become -2.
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
  // /dev/full is a Linux device that opens normally and fails on writing, which tests the error
  // after the file is open.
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
  // 0 can stand for a refusal, since no accepted length comes to 0 frames.
  if (c.frames) {
    ASSERT_TRUE(frames.has_value()) << why;
    EXPECT_EQ(*frames, c.frames);
  } else {
    EXPECT_FALSE(frames.has_value());
    EXPECT_EQ(why, c.reason);
  }
}

constexpr const char *kTooLong = "at most 24347.886, the 6 h 45 min a WAV file's 32-bit sizes hold";

// Lengths round to the nearest frame: 0.00002 s is 0.88 of one and gives 1, 0.00001 s is 0.44 and
// is refused. 24347.886 s is 1073741772.6, taken as 1073741773, while 24347.887 s passes the limit
// of 1073741814. Numbers beyond a double's range are still sorted by size: 1e400 is too long, and
// 1e-400 is too short rather than 0.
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

// Bit c stands for channel c, so "0,3,7" is 1 + 8 + 128 = 0x089. An empty set marks a refusal,
// which works because an accepted list names at least one channel.
struct ChannelsCase {
  const char *text;
  ChannelSet set;  // 0: refused
};

void PrintTo(const ChannelsCase &c, std::ostream *out) { *out << "'" << c.text << "'"; }

class ParseChannelsTest : public testing::TestWithParam<ChannelsCase> {};

TEST_P(ParseChannelsTest, SetOrTheReason) {
  const ChannelsCase &c = GetParam();
  std::string why;
  const auto set = ParseChannels(c.text, &why);
  if (c.set) {
    ASSERT_TRUE(set.has_value()) << why;
    EXPECT_EQ(*set, c.set);
  } else {
    EXPECT_FALSE(set.has_value());
    EXPECT_EQ(why, "channel numbers 0 to 8, separated by commas");
  }
}

// A channel named twice sets the same bit once, and "12" is one number out of range, not channels
// 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Values, ParseChannelsTest,
    testing::Values(ChannelsCase{"0", 0x001}, ChannelsCase{"8", 0x100}, ChannelsCase{"0,3,7", 0x089},
                    ChannelsCase{"3,3", 0x008}, ChannelsCase{"8,7,6,5,4,3,2,1,0", 0x1FF}, ChannelsCase{"", 0},
                    ChannelsCase{"9", 0}, ChannelsCase{"-1", 0}, ChannelsCase{"1,", 0}, ChannelsCase{",1", 0},
                    ChannelsCase{"1,,2", 0}, ChannelsCase{"12", 0}, ChannelsCase{"1 2", 0},
                    ChannelsCase{"a", 0}));

// A song with something on every channel: notes with effects in the same
// cells, an instrument change, key-offs, in two patterns.
TestSong Busy() {
  TestSong song(2);
  song.AllChannels(kOrgan).Order({0, 1, 0xFF}).Chord(0).Chord(1, 30);
  // Quiet enough that the nine together never reach full scale.
  for (int c = 0; c < kChannels; ++c) song.Cell(0, 0, c, static_cast<std::uint8_t>(37 + 4 * c), 0xC5);
  // Rows 2, 8, ... 62 make eleven steps; row / 6 % 2 sends them to patterns 0 and 1 in turn.
  for (int row = 2; row < 64; row += 6) {
    for (int c = 0; c < kChannels; ++c) song.Cell(row / 6 % 2, row, c, static_cast<std::uint8_t>(30 + c + row / 6));
  }
  // Rows 9 and 40 are not among the running rows, so no note is overwritten. Both channels belong
  // to the set muted in the next test, where these two cells must survive.
  song.Cell(1, 9, 4, kInstrumentChange, 0).Cell(0, 40, 6, kNoteOff);
  return song;
}

TEST(WithoutChannels, TakesOutTheNotesOfThoseChannelsOnly) {
  TestSong song = Busy();
  const ChannelSet muted = 0x051;  // channels 0, 4 and 6
  const auto copy = WithoutChannels(song.data(), song.bytes.size(), muted);
  ASSERT_EQ(copy.size(), static_cast<std::size_t>(kMaxSongBytes));
  int taken = 0;
  for (std::size_t i = 0; i < copy.size(); ++i) {
    // The copy is filled up to the largest song size, so bytes past the source are compared with
    // 0.
    const std::uint8_t was = i < song.bytes.size() ? song.bytes[i] : 0;
    if (copy[i] == was) continue;
    const std::size_t from_patterns = i - kPatternOffset;
    // A cell is a note byte and an effect byte: offset 8 in a row is channel 4's note, offset 9
    // its effect.
    const int channel = static_cast<int>(from_patterns % kRowBytes / 2);
    ASSERT_GE(i, static_cast<std::size_t>(kPatternOffset)) << "instruments and order list stay";
    EXPECT_EQ(from_patterns % 2, 0u) << "effect bytes stay, at " << i;
    EXPECT_TRUE(muted >> channel & 1) << "channel " << channel << " at " << i;
    EXPECT_EQ(copy[i], 0) << i;
    EXPECT_TRUE(was >= 1 && was <= 96) << "only notes go: " << int(was) << " at " << i;
    ++taken;
  }
  // 6 + 33 = 39; taking the key-off or the instrument change as well would raise it.
  EXPECT_EQ(taken, 2 * 3 + 11 * 3) << "the two chords' notes and eleven running notes on three channels";
}

// The chip sums its channels, so the parts played alone add up to the song.
// Not sample for sample: Nuked delays each register write by two samples after
// the one before it, so a part alone, with fewer writes a tick, sounds a few
// samples earlier. Their energies add up, second by second, since the parts
// play different notes.
TEST(WithoutChannels, PartsPlayedAloneAddUpToTheSong) {
  TestSong song = Busy();
  const std::uint64_t frames = FramesForTicks(PassTicks(song.data()));
  ASSERT_GT(frames, 0u);
  const auto whole = Rendered(song.data(), frames);
  // Squares are summed as doubles, since a second of loud samples would overflow an int.
  auto energy = [](const std::vector<std::int16_t> &audio, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count; ++i) sum += double(audio[i]) * audio[i];
    return sum;
  };
  const std::size_t second = 2u * kMusicRate;  // stereo samples
  std::vector<double> parts(whole.size() / second, 0);
  // The three sets, channels 0 to 2, 3 to 5 and 6 to 8, share no channel and make up all nine;
  // each part mutes the rest, so playing 0x007 alone mutes 0x1F8.
  for (const ChannelSet alone : {0x007u, 0x038u, 0x1C0u}) {
    const auto part = WithoutChannels(song.data(), song.bytes.size(), kAllChannels & ~alone);
    EXPECT_EQ(PassTicks(part.data()), PassTicks(song.data())) << "the same length";
    const auto audio = Rendered(part.data(), frames);
    ASSERT_EQ(audio.size(), whole.size());
    EXPECT_GT(Rms(audio), 300) << "channels " << alone << " sound alone";
    for (std::size_t s = 0; s < parts.size(); ++s) parts[s] += energy(audio, s * second, second);
  }
  for (std::size_t s = 0; s < parts.size(); ++s) {
    // The 1 dB allowed either way lets the parts' energy lie between about 0.79 and 1.26 times the
    // whole's. A silent second is ruled out first, as the ratio would divide by zero.
    const double whole_energy = energy(whole, s * second, second);
    ASSERT_GT(whole_energy, 0) << "second " << s;
    // A part left in twice would be near +3 dB, one left out a few dB under.
    EXPECT_NEAR(10 * std::log10(parts[s] / whole_energy), 0, 1.0) << "second " << s;
  }
  const auto silent = WithoutChannels(song.data(), song.bytes.size(), kAllChannels);
  const auto nothing = Rendered(silent.data(), frames);
  const auto [low, high] = std::minmax_element(nothing.begin(), nothing.end());
  EXPECT_GE(*low, -2) << "the idle chip's own offset at most";
  EXPECT_LE(*high, 2);
}
