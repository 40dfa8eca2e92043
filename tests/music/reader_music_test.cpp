// The real reader on a pseudo-terminal, its sound device being SDL's disk
// driver: what it plays is recorded to a file. While the reader runs the
// file fills with music; when the reader ends, by whatever way, it stops.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"
#include "kit.h"
#include "magazine_format.h"
#include "song_layout.h"
#include "songs.h"
#include "test_song.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Guards against a hang only; nothing here measures speed.
constexpr auto kHangGuard = 30s;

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
  void Send(const std::string &bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  // Reads what the reader writes for a while; false once its side is closed.
  bool Pump(std::chrono::milliseconds how_long) {
    const auto until = Clock::now() + how_long;
    while (Clock::now() < until) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      screen_output_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  pid_t pid() const { return pid_; }

 protected:
  void SetUp() override {
    if (!SongsBuilt()) GTEST_SKIP() << "the songs are not built yet: nothing to hear";
    WriteBytes("tavrin.dat", kMagazine);
    recording_ = (dir_.path() / "played.raw").string();
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  void Start() {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      setenv("TERM", "xterm-256color", 1);
      setenv("SDL_AUDIODRIVER", "disk", 1);
      setenv("SDL_DISKAUDIOFILE", recording_.c_str(), 1);
      execl(TAVRIN_BINARY, "tavrin", static_cast<char *>(nullptr));
      _exit(127);
    }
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

  int WaitForExit() {
    const auto until = Clock::now() + kHangGuard;
    while (Clock::now() < until && Pump(100ms)) {
    }
    int status = 0;
    for (; Clock::now() < until; std::this_thread::sleep_for(10ms))
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    return -1;
  }

  TempDir dir_;
  std::string recording_;
  std::string screen_output_;
  int master_ = -1;
  pid_t pid_ = -1;
};

TEST_P(ReaderMusicTest, MusicPlaysWhileTheReaderRunsAndStopsWhenItEnds) {
  Start();
  const std::size_t two_seconds = 2 * kMusicRate * kMusicChannels;
  const auto until = Clock::now() + kHangGuard;
  while (RecordedMusic().size() < two_seconds && Clock::now() < until) ASSERT_TRUE(Pump(50ms)) << "reader ended";
  auto music = RecordedMusic();
  ASSERT_GE(music.size(), two_seconds) << "no music from the reader";
  music.resize(two_seconds);
  EXPECT_GT(Rms(music), 300) << "what plays is not music";

  GetParam().end(*this);
  EXPECT_EQ(WaitForExit(), GetParam().exit_code);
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
  EXPECT_EQ(screen_output_.find("CRITICAL"), std::string::npos) << "SDL wrote on the screen";
  EXPECT_EQ(screen_output_.find("ALSA"), std::string::npos) << "ALSA wrote on the screen";
}

// Esc leaves a page, and Esc in the menu quits; the decoder waits a moment
// after a lone Esc, so the keys go some way apart.
void LeaveEverything(ReaderMusicTest &t) {
  for (int i = 0; i < 3; ++i) {
    t.Send("\x1b");
    t.Pump(500ms);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ReaderMusicTest,
    testing::Values(Ending{"NormalEnd", LeaveEverything, 0},
                    Ending{"CtrlBreak", [](ReaderMusicTest &t) { t.Send("\x03"); }, 255},
                    Ending{"Terminated", [](ReaderMusicTest &t) { kill(t.pid(), SIGTERM); }, 128 + SIGTERM}),
    [](const testing::TestParamInfo<Ending> &info) { return std::string(info.param.name); });

}  // namespace
