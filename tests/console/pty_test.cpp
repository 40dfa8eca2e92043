// The real binary on a pseudo-terminal: it must hand the terminal back in the
// modes it found, however it ends. On Linux, tcgetattr on the master side
// reads the modes that the program set on its side.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "magazine_format.h"
#include "temp_dir.h"
#include "terminal_modes.h"

namespace {

// Guards against a hang only; nothing here measures speed.
constexpr int kHangGuardMs = 30000;

// The course around the menu; the menu's items have no sections.
const std::string kMagazine = "test issue\r\n" + std::string(kCoverMarker) +
                              "\r\n@X0Ecover page one\r\nsecond cover line\r\n" +
                              std::string(kEndMarker) + "\r\n" + std::string(kMenuMarker) +
                              "\r\n@X1F menu art \r\n" + std::string(kEndMarker) + "\r\n" +
                              std::string(kCreditsMarker) + "\r\n@X0Acredits page\r\n" +
                              std::string(kEndMarker) + "\r\n";

const std::string kCoverText = "cover page one";

std::int64_t Millis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The terminal the reader is told it runs on.
const char *term_name = "xterm-256color";

[[noreturn]] void ExecReader() {
  // A crash test must not leave a core dump behind.
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  setenv("TERM", term_name, 1);
  // No display: without a terminal the reader must not turn to a window.
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTOU, SIGTTIN}) signal(s, SIG_DFL);
  execl(TAVRIN_BINARY, "tavrin", static_cast<char *>(nullptr));
  _exit(127);
}

// A shell's job control, reduced to one job: the reader runs in its own
// foreground process group; when it stops, the terminal comes back here, the
// test hears of it through report_fd, and a byte on command_fd continues it.
[[noreturn]] void RunAsJob(int report_fd, int command_fd) {
  signal(SIGTTOU, SIG_IGN);
  const pid_t reader = fork();
  if (reader == 0) {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
    ExecReader();
  }
  setpgid(reader, reader);
  tcsetpgrp(STDIN_FILENO, reader);
  for (;;) {
    int status = 0;
    if (waitpid(reader, &status, WUNTRACED) < 0) _exit(120);
    if (WIFSTOPPED(status)) {
      tcsetpgrp(STDIN_FILENO, getpgrp());
      char c = 'S';
      if (write(report_fd, &c, 1) != 1 || read(command_fd, &c, 1) != 1) _exit(121);
      tcsetpgrp(STDIN_FILENO, reader);
      kill(-reader, SIGCONT);
      continue;
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
}

class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes("tavrin.dat", kMagazine);
    term_name = "xterm-256color";
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    for (int fd : {report_[0], report_[1], command_[0], command_[1]})
      if (fd >= 0) close(fd);
  }

  void Start(int columns = 80, int rows = 25, bool as_job = false) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    int slave = -1;
    ASSERT_EQ(openpty(&master_, &slave, nullptr, nullptr, &size), 0);
    ASSERT_EQ(tcgetattr(master_, &before_), 0);
    ASSERT_EQ(pipe(report_), 0);
    ASSERT_EQ(pipe(command_), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      close(master_);
      if (login_tty(slave) < 0) _exit(126);
      if (as_job) RunAsJob(report_[1], command_[0]);
      ExecReader();
    }
    close(slave);
  }

  // Reads what the program writes for up to ms; false once its side is closed.
  bool Pump(int ms) {
    const std::int64_t until = Millis() + ms;
    for (;;) {
      const std::int64_t left = until - Millis();
      pollfd p{master_, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(left > 0 ? left : 0));
      if (ready <= 0) return ready == 0;
      char buf[8192];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return false;
      output_.append(buf, static_cast<std::size_t>(n));
      if (left <= 0) return true;
    }
  }

  bool WaitFor(const std::string &text, std::size_t from = 0) {
    const std::int64_t until = Millis() + kHangGuardMs;
    while (output_.find(text, from) == std::string::npos) {
      if (Millis() > until || !Pump(50)) return output_.find(text, from) != std::string::npos;
    }
    return true;
  }

  // Reads until the program has written nothing for a while: it waits for a key.
  void WaitQuiet() {
    const std::int64_t until = Millis() + kHangGuardMs;
    for (std::size_t seen = output_.size(); Millis() < until; seen = output_.size()) {
      if (!Pump(300) || output_.size() == seen) return;
    }
  }

  // The wait status once the program has ended; kills it if it hangs.
  int WaitExit() {
    const std::int64_t until = Millis() + kHangGuardMs;
    int status = 0;
    for (;;) {
      Pump(20);
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (Millis() > until) {
        ADD_FAILURE() << "the program did not end";
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
    }
    pid_ = -1;
    while (Pump(50)) {
    }
    return status;
  }

  void Send(const std::string &bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  termios Modes() {
    termios t{};
    EXPECT_EQ(tcgetattr(master_, &t), 0);
    return t;
  }

  void ExpectModesAsBefore() {
    const termios now = Modes();
    EXPECT_EQ(now.c_iflag, before_.c_iflag);
    EXPECT_EQ(now.c_oflag, before_.c_oflag);
    EXPECT_EQ(now.c_cflag, before_.c_cflag);
    EXPECT_EQ(now.c_lflag, before_.c_lflag);
    EXPECT_EQ(std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc), 0);
  }

  void ExpectRaw() {
    const termios now = Modes();
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(now.c_iflag & (IXON | ICRNL), 0u);
  }

  // Everything written after the program left the alternate screen the last time.
  std::string AfterRestore() const {
    const std::size_t at = output_.rfind(kRestoreModes);
    return at == std::string::npos ? std::string("(never restored)") : output_.substr(at + kRestoreModes.size());
  }

  TempDir dir_;
  pid_t pid_ = -1;
  int master_ = -1;
  int report_[2] = {-1, -1}, command_[2] = {-1, -1};
  termios before_{};
  std::string output_;
};

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status); }

TEST_F(PtyTest, EscapeThroughCoverMenuAndCreditsEndsCleanly) {
  Start();
  ASSERT_TRUE(WaitFor(kCoverText));
  ExpectRaw();
  EXPECT_NE(output_.find(kTakeModes), std::string::npos);
  // One Esc per page, each once the page has faded in and the program waits.
  WaitQuiet();
  Send("\x1b");
  ASSERT_TRUE(WaitFor("menu art"));
  WaitQuiet();
  Send("\x1b");
  ASSERT_TRUE(WaitFor("credits page"));
  WaitQuiet();
  Send("\x1b");
  EXPECT_EQ(ExitCode(WaitExit()), 0);
  EXPECT_EQ(AfterRestore(), "");
  ExpectModesAsBefore();
}

TEST_F(PtyTest, CtrlCIsCtrlBreak) {
  Start();
  ASSERT_TRUE(WaitFor(kCoverText));
  Send("\x03");
  EXPECT_EQ(ExitCode(WaitExit()), 255);
  EXPECT_EQ(AfterRestore(), "^C\r\n");
  ExpectModesAsBefore();
}

TEST_F(PtyTest, TerminatingSignalsRestoreTheTerminal) {
  struct Case {
    int signo;
    int exit_code;
    std::string after;
  };
  const Case cases[] = {
      {SIGTERM, 143, ""},
      {SIGHUP, 129, ""},
      {SIGQUIT, 131, ""},
      {SIGINT, 255, "^C\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(strsignal(c.signo));
    output_.clear();
    Start();
    ASSERT_TRUE(WaitFor(kCoverText));
    kill(pid_, c.signo);
    EXPECT_EQ(ExitCode(WaitExit()), c.exit_code);
    EXPECT_EQ(AfterRestore(), c.after);
    ExpectModesAsBefore();
    close(master_);
    master_ = -1;
  }
}

TEST_F(PtyTest, ACrashStillRestoresTheTerminal) {
  for (int signo : {SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(strsignal(signo));
    output_.clear();
    Start();
    ASSERT_TRUE(WaitFor(kCoverText));
    kill(pid_, signo);
    const int status = WaitExit();
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, signo);
    EXPECT_NE(output_.find(kRestoreModes), std::string::npos);
    ExpectModesAsBefore();
    close(master_);
    master_ = -1;
  }
}

// The Linux console: 16 colours, its own palette set from the DAC at every
// fade step, its own cursor as an underline, all given back on every way out.
// The palette sequences of the output, grouped into runs of consecutive ones.
std::vector<std::string> PaletteRuns(const std::string &out) {
  constexpr std::size_t kLength = 10;  // ESC ] P n rrggbb
  std::vector<std::string> runs;
  std::size_t run_end = std::string::npos;
  for (std::size_t at = out.find("\x1b]P"); at != std::string::npos; at = out.find("\x1b]P", at + kLength)) {
    if (at != run_end) runs.emplace_back();
    runs.back() += out.substr(at, kLength);
    run_end = at + kLength;
  }
  return runs;
}

std::string PaletteOf(const std::array<const char *, 16> &entries) {
  std::string run;
  for (int n = 0; n < 16; ++n) run += std::string("\x1b]P") + "0123456789abcdef"[n] + entries[static_cast<std::size_t>(n)];
  return run;
}

TEST_F(PtyTest, TheLinuxConsoleGetsSixteenColoursAndItsPaletteAtEveryFadeStep) {
  term_name = "linux";
  Start();
  ASSERT_TRUE(WaitFor(kCoverText));
  EXPECT_EQ(output_.find(std::string(kTakeModes) + std::string(kTakeLinuxConsole)), 0u);
  WaitQuiet();
  Send("\x1b");
  ASSERT_TRUE(WaitFor("menu art"));
  WaitQuiet();
  Send("\x1b");
  ASSERT_TRUE(WaitFor("credits page"));
  WaitQuiet();
  Send("\x1b");
  EXPECT_EQ(ExitCode(WaitExit()), 0);
  ExpectModesAsBefore();
  EXPECT_EQ(AfterRestore(), std::string(kRestoreLinuxConsole) + "\x1b[H\x1b[2J");

  // Colours only as SGR 0, 1, 30-37 and 40-47: no 256-colour or 24-bit code.
  static const std::regex sgr("\x1b\\[([0-9;]*)m");
  static const std::regex allowed("0(;1)?;3[0-7];4[0-7]|0");
  int pens = 0;
  for (auto it = std::sregex_iterator(output_.begin(), output_.end(), sgr); it != std::sregex_iterator(); ++it) {
    EXPECT_TRUE(std::regex_match((*it)[1].str(), allowed)) << (*it)[1].str();
    ++pens;
  }
  EXPECT_GT(pens, 0);
  // The palette: all 16 entries whenever it changes. The first frame sets
  // it; then each of the eight fades (the cover out, in and out, the menu in,
  // the credits out, in and out, the colours back at the end) changes it 63
  // times, its first step being the level it starts at.
  const std::vector<std::string> runs = PaletteRuns(output_);
  EXPECT_EQ(runs.size(), 1u + 63u * 8u);
  const std::string standard =
      PaletteOf({"000000", "aa0000", "00aa00", "aa5500", "0000aa", "aa00aa", "00aaaa", "aaaaaa", "555555", "ff5555",
                 "55ff55", "ffff55", "5555ff", "ff55ff", "55ffff", "ffffff"});
  const std::string black = PaletteOf({"000000", "000000", "000000", "000000", "000000", "000000", "000000", "000000",
                                       "000000", "000000", "000000", "000000", "000000", "000000", "000000", "000000"});
  for (const std::string &run : runs) {
    ASSERT_EQ(run.size(), 160u) << "a palette change of other than 16 entries";
    for (std::size_t n = 0; n < 16; ++n) EXPECT_EQ(run[n * 10 + 3], "0123456789abcdef"[n]);
  }
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.front(), standard);
  EXPECT_EQ(runs.back(), standard);
  EXPECT_EQ(std::count(runs.begin(), runs.end(), black), 4) << "the four fades out end black";
  // The cursor is the console's own: shown at the end of each frame, never an underline cell.
  EXPECT_EQ(output_.find("\x1b[4m"), std::string::npos);
  EXPECT_NE(output_.find("\x1b[?25h"), std::string::npos);
}

TEST_F(PtyTest, TheLinuxConsoleIsGivenBackOnEveryWayOut) {
  term_name = "linux";
  const std::string reset = std::string(kRestoreLinuxConsole) + "\x1b[H\x1b[2J";
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signo));
    output_.clear();
    Start();
    ASSERT_TRUE(WaitFor(kCoverText));
    kill(pid_, signo);
    WaitExit();
    EXPECT_EQ(AfterRestore(), signo == SIGINT ? reset + "^C\r\n" : reset);
    close(master_);
    master_ = -1;
  }
  output_.clear();
  Start();
  ASSERT_TRUE(WaitFor(kCoverText));
  kill(pid_, SIGSEGV);
  WaitExit();
  EXPECT_NE(output_.find(std::string(kRestoreModes) + std::string(kRestoreLinuxConsole)), std::string::npos);
}

TEST_F(PtyTest, ASmallTerminalShowsTheSizeNeededUntilItGrows) {
  Start(80, 24);
  ASSERT_TRUE(WaitFor("tavrin needs a terminal of at least 80 x 25 (this one is 80 x 24)"));
  EXPECT_NE(output_.find("\x1b[8;25;80t"), std::string::npos) << "asks the terminal to grow";
  EXPECT_EQ(output_.find(kCoverText), std::string::npos);

  const std::size_t mark = output_.size();
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);  // the kernel sends SIGWINCH
  ASSERT_TRUE(WaitFor(kCoverText, mark));

  Send("\x03");
  EXPECT_EQ(ExitCode(WaitExit()), 255);
  // It gives the size back, since it asked for another.
  const std::size_t restore = output_.rfind(kRestoreModes);
  ASSERT_NE(restore, std::string::npos);
  EXPECT_NE(output_.find("\x1b[8;24;80t", restore), std::string::npos);
  ExpectModesAsBefore();
}

TEST_F(PtyTest, ABigEnoughTerminalIsNotAskedToChangeSize) {
  Start(100, 30);
  ASSERT_TRUE(WaitFor(kCoverText));
  Send("\x03");
  EXPECT_EQ(ExitCode(WaitExit()), 255);
  EXPECT_FALSE(std::regex_search(output_, std::regex("\x1b\\[8;[0-9]+;[0-9]+t")));
}

TEST_F(PtyTest, SuspendHandsTheTerminalBackAndResumeRepaints) {
  struct Case {
    const char *name;
    bool by_key;
  };
  for (Case c : {Case{"Ctrl-Z key", true}, Case{"SIGTSTP", false}}) {
    SCOPED_TRACE(c.name);
    output_.clear();
    Start(80, 25, true);
    ASSERT_TRUE(WaitFor(kCoverText));
    ExpectRaw();
    if (c.by_key) {
      Send("\x1a");
    } else {
      const pid_t group = tcgetpgrp(master_);
      ASSERT_GT(group, 0);
      kill(-group, SIGTSTP);
    }
    // Wait for the job to stop, reading the terminal meanwhile.
    bool stopped = false;
    for (std::int64_t until = Millis() + kHangGuardMs; !stopped && Millis() < until;) {
      Pump(20);
      pollfd p{report_[0], POLLIN, 0};
      char byte = 0;
      stopped = poll(&p, 1, 0) == 1 && read(report_[0], &byte, 1) == 1 && byte == 'S';
    }
    ASSERT_TRUE(stopped);
    Pump(50);
    EXPECT_EQ(AfterRestore(), "");
    ExpectModesAsBefore();

    const std::size_t mark = output_.size();
    ASSERT_EQ(write(command_[1], "C", 1), 1);
    ASSERT_TRUE(WaitFor(std::string(kTakeModes), mark));
    ASSERT_TRUE(WaitFor(kCoverText, mark)) << "the whole screen comes back";
    ExpectRaw();

    Send("\x03");
    EXPECT_EQ(ExitCode(WaitExit()), 255);
    ExpectModesAsBefore();
    for (int *p : {report_, command_}) {
      close(p[0]);
      close(p[1]);
      p[0] = p[1] = -1;
    }
    close(master_);
    master_ = -1;
  }
}

TEST_F(PtyTest, CtrlZIsIgnoredWhenNothingCouldContinueTheProgram) {
  Start();  // the program leads its own session, with no shell above it
  ASSERT_TRUE(WaitFor(kCoverText));
  const std::size_t mark = output_.size();
  Send("\x1a");
  Pump(300);
  int status = 0;
  EXPECT_EQ(waitpid(pid_, &status, WNOHANG | WUNTRACED), 0) << "it stopped";
  EXPECT_EQ(output_.find(kRestoreModes, mark), std::string::npos);
  ExpectRaw();
  Send("\x03");
  EXPECT_EQ(ExitCode(WaitExit()), 255);
}

TEST_F(PtyTest, WithoutATerminalItSaysSoInOneLine) {
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    ExecReader();
  }
  close(out[1]);
  close(err[1]);
  auto drain = [](int fd) {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return s;
  };
  const std::string stdout_text = drain(out[0]);
  const std::string stderr_text = drain(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(ExitCode(status), 0);
  EXPECT_EQ(stdout_text, "");
  ASSERT_FALSE(stderr_text.empty());
  EXPECT_EQ(std::count(stderr_text.begin(), stderr_text.end(), '\n'), 1);
  EXPECT_EQ(stderr_text.back(), '\n');
  EXPECT_NE(stderr_text.find("terminal"), std::string::npos);
  // Nothing was touched: no scratch file beside the data file.
  int files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(dir_.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

}  // namespace
