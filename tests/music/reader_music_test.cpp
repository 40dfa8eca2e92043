// The real reader on a pseudo-terminal, its sound device being SDL's disk
// driver: what it plays is recorded to a file. While the reader runs the
// file fills with music; when the reader ends, by whatever way, it stops.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kit.h"
#include "magazine_format.h"
#include "pty_session.h"
#include "song_layout.h"
#include "songs.h"
#include "temp_dir.h"
#include "test_song.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Guards against a hang only; nothing here measures speed.
constexpr auto kHangGuard = std::chrono::milliseconds(PtySession::kHangGuardMs);

// The course around the menu; the menu's items have no sections.
const std::string kMagazine =
    std::string(kCoverMarker) + "\r\ncover page\r\n" + std::string(kEndMarker) + "\r\n" +
    std::string(kMenuMarker) + "\r\nmenu art\r\n" + std::string(kEndMarker) + "\r\n" +
    std::string(kCreditsMarker) + "\r\ncredits page\r\n" + std::string(kEndMarker) + "\r\n";

bool SongsBuilt() {
  for (int n = 0; n < kSongCount; ++n)
    if (SongTableEntry(n).size < kMinSongBytes) return false;
  return true;
}

struct Ending {
  const char *name;
  std::function<void(class ReaderMusicTest &)> end;
  int exit_code;
  friend void PrintTo(const Ending &e, std::ostream *os) { *os << e.name; }
};

class ReaderMusicTest : public testing::TestWithParam<Ending> {
 public:
  PtySession &pty() { return pty_; }

 protected:
  void SetUp() override {
    ASSERT_TRUE(SongsBuilt()) << "the songs are compiled with every build: the song table is missing one";
    WriteBytes("tavrin.dat", kMagazine);
    recording_ = (dir_.path() / "played.raw").string();
  }

  void Start() {
    pty_.Start({.program = TAVRIN_BINARY,
                .set_env = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", recording_}}});
  }

  std::vector<std::int16_t> Recorded() const {
    const std::string raw = ReadBytes(recording_);
    std::vector<std::int16_t> samples(raw.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
  }

  // The recording from its first sound on; empty while there is none.
  std::vector<std::int16_t> RecordedMusic() const {
    auto all = Recorded();
    auto first = std::find_if(all.begin(), all.end(), [](std::int16_t s) { return s != 0; });
    return std::vector<std::int16_t>(first, all.end());
  }

  TempDir dir_;
  std::string recording_;
  PtySession pty_;  // after the directory, so that it ends before the directory goes
};

TEST_P(ReaderMusicTest, MusicPlaysWhileTheReaderRunsAndStopsWhenItEnds) {
  Start();
  const std::size_t two_seconds = 2 * kMusicRate * kMusicChannels;
  const auto until = Clock::now() + kHangGuard;
  while (RecordedMusic().size() < two_seconds && Clock::now() < until) ASSERT_TRUE(pty_.Pump(50)) << "reader ended";
  auto music = RecordedMusic();
  ASSERT_GE(music.size(), two_seconds) << "no music from the reader";
  music.resize(two_seconds);
  EXPECT_GT(Rms(music), 300) << "what plays is not music";

  GetParam().end(*this);
  EXPECT_EQ(pty_.WaitExit(), GetParam().exit_code);
  const auto length = std::filesystem::file_size(recording_);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(std::filesystem::file_size(recording_), length) << "the music outlived the reader";
  if (GetParam().exit_code == 0) {
    // The normal end stops the music only after the credits: it plays on to
    // the last second or so of the recording.
    const auto played = RecordedMusic();
    const std::size_t last = static_cast<std::size_t>(1.5 * kMusicRate) * kMusicChannels;
    ASSERT_GT(played.size(), last);
    EXPECT_GT(Peak(std::vector<std::int16_t>(played.end() - last, played.end())), 300);
  }
  EXPECT_EQ(pty_.output().find("CRITICAL"), std::string::npos) << "SDL wrote on the screen";
  EXPECT_EQ(pty_.output().find("ALSA"), std::string::npos) << "ALSA wrote on the screen";
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ReaderMusicTest,
    testing::Values(Ending{"NormalEnd", [](ReaderMusicTest &t) { t.pty().LeaveEverything(); }, 0},
                    Ending{"CtrlBreak", [](ReaderMusicTest &t) { t.pty().Send("\x03"); }, 255},
                    Ending{"Terminated", [](ReaderMusicTest &t) { kill(t.pty().pid(), SIGTERM); }, 128 + SIGTERM}),
    [](const testing::TestParamInfo<Ending> &info) { return std::string(info.param.name); });

}  // namespace
