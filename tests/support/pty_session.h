// A program run on a pseudo-terminal, as a user starts it from a shell: its
// arguments, environment changes, working directory, terminal size and, for
// a test run as root, optionally another user; optionally as a job under a
// tiny job-control shell. The test reads what it draws, types keys, and gets
// its exit code. On Linux, tcgetattr on the master side reads the modes that
// the program set on its side.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct PtyLaunch {
  std::string program;
  std::vector<std::string> args;                             // after argv[0]
  std::vector<std::pair<std::string, std::string>> set_env;  // TERM is xterm-256color, LC_ALL C.UTF-8 unless set here
  std::vector<std::string> unset_env;
  std::string directory;        // empty: the test's own
  std::optional<uid_t> run_as;  // a user id (with the same group id) for the program
  int columns = 80, rows = 25;
  // Under a job-control shell of one job (see RunAsJob), so that it can stop.
  bool as_job = false;
  // What the terminal has typed before the program reads, echo off so that
  // it does not show: a terminal's answers come at once.
  std::string typed_ahead;
  std::function<void()> before_exec;  // in the child, on the pty, before all else
};

class PtySession {
 public:
  // Guards against a hang only; nothing here measures speed.
  static constexpr int kHangGuardMs = 30000;

  static std::int64_t Millis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }

  PtySession() = default;
  PtySession(const PtySession &) = delete;
  PtySession &operator=(const PtySession &) = delete;
  ~PtySession() { Stop(); }

  void Start(const PtyLaunch &launch) {
    Stop();
    output_.clear();
    winsize size{};
    size.ws_col = static_cast<unsigned short>(launch.columns);
    size.ws_row = static_cast<unsigned short>(launch.rows);
    int slave = -1;
    ASSERT_EQ(openpty(&master_, &slave, nullptr, nullptr, &size), 0);
    if (!launch.typed_ahead.empty()) {
      termios quiet{};
      ASSERT_EQ(tcgetattr(slave, &quiet), 0);
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      ASSERT_EQ(tcsetattr(slave, TCSANOW, &quiet), 0);
      Send(launch.typed_ahead);
    }
    ASSERT_EQ(tcgetattr(master_, &before_), 0);
    if (launch.as_job) {
      ASSERT_EQ(pipe(report_), 0);
      ASSERT_EQ(pipe(command_), 0);
    }
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      close(master_);
      if (login_tty(slave) < 0) _exit(126);
      if (launch.before_exec) launch.before_exec();
      if (launch.as_job) RunAsJob(launch, report_[1], command_[0]);
      Exec(launch);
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
    while (output_.find(text, from) == std::string::npos)
      if (Millis() > until || !Pump(50)) return output_.find(text, from) != std::string::npos;
    return true;
  }

  // Reads until the program has written nothing for a while: it waits for a key.
  void WaitQuiet() {
    const std::int64_t until = Millis() + kHangGuardMs;
    for (std::size_t seen = output_.size(); Millis() < until; seen = output_.size())
      if (!Pump(300) || output_.size() == seen) return;
  }

  void Send(const std::string &bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Esc on each page once it waits: the cover, the menu (which quits), the credits.
  void LeaveEverything() {
    for (int i = 0; i < 3; ++i) {
      WaitQuiet();
      Send("\x1b");
    }
  }

  // The wait status once the program has ended; kills it if it hangs. With
  // reading false, the terminal takes none of its output meanwhile.
  int WaitStatus(bool reading = true) {
    const std::int64_t until = Millis() + kHangGuardMs;
    int status = 0;
    for (;;) {
      if (reading)
        Pump(20);
      else
        usleep(20000);
      if (waitpid(pid_, &status, WNOHANG) == pid_) break;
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

  // The exit code once the program has ended, 128 + N after signal N.
  int WaitExit() {
    const int status = WaitStatus();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // The job-control shell of PtyLaunch::as_job reported that the program stopped.
  bool WaitStopped() {
    for (std::int64_t until = Millis() + kHangGuardMs; Millis() < until;) {
      Pump(20);
      pollfd p{report_[0], POLLIN, 0};
      char byte = 0;
      if (poll(&p, 1, 0) == 1 && read(report_[0], &byte, 1) == 1 && byte == 'S') return true;
    }
    return false;
  }
  // Has that shell continue it.
  void Continue() { ASSERT_EQ(write(command_[1], "C", 1), 1); }

  termios Modes() const {
    termios t{};
    EXPECT_EQ(tcgetattr(master_, &t), 0);
    return t;
  }

  // Whether the terminal is in the modes it had before the program started.
  testing::AssertionResult ModesAsBefore() const {
    const termios now = Modes();
    std::string changed;
    if (now.c_iflag != before_.c_iflag) changed += " c_iflag";
    if (now.c_oflag != before_.c_oflag) changed += " c_oflag";
    if (now.c_cflag != before_.c_cflag) changed += " c_cflag";
    if (now.c_lflag != before_.c_lflag) changed += " c_lflag";
    if (std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) != 0) changed += " c_cc";
    if (changed.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "changed:" << changed;
  }

  // The child's last step: the program in place of the test. A test that
  // starts it on other files than a pty (pipes, say) calls this itself.
  [[noreturn]] static void Exec(const PtyLaunch &launch) {
    // A crash test must not leave a core dump behind.
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTOU, SIGTTIN}) signal(s, SIG_DFL);
    // An xterm in a UTF-8 locale, outside any multiplexer, unless the
    // launch says otherwise: what the test runs under must not count.
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    for (const char *name : {"COLORTERM", "TMUX", "STY"}) unsetenv(name);
    for (const auto &[name, value] : launch.set_env) setenv(name.c_str(), value.c_str(), 1);
    for (const std::string &name : launch.unset_env) unsetenv(name.c_str());
    if (!launch.directory.empty() && chdir(launch.directory.c_str()) != 0) _exit(125);
    if (launch.run_as && (setgid(*launch.run_as) != 0 || setuid(*launch.run_as) != 0)) _exit(124);
    std::vector<char *> argv{const_cast<char *>(launch.program.c_str())};
    for (const std::string &arg : launch.args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    execv(launch.program.c_str(), argv.data());
    _exit(127);
  }

  pid_t pid() const { return pid_; }
  int master() const { return master_; }
  const std::string &output() const { return output_; }

 private:
  // A shell's job control, reduced to one job: the program runs in its own
  // foreground process group; when it stops, the terminal comes back here, the
  // test hears of it through report_fd, and a byte on command_fd continues it.
  [[noreturn]] static void RunAsJob(const PtyLaunch &launch, int report_fd, int command_fd) {
    signal(SIGTTOU, SIG_IGN);
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      tcsetpgrp(STDIN_FILENO, getpid());
      Exec(launch);
    }
    setpgid(job, job);
    tcsetpgrp(STDIN_FILENO, job);
    for (;;) {
      int status = 0;
      if (waitpid(job, &status, WUNTRACED) < 0) _exit(120);
      if (WIFSTOPPED(status)) {
        tcsetpgrp(STDIN_FILENO, getpgrp());
        char c = 'S';
        if (write(report_fd, &c, 1) != 1 || read(command_fd, &c, 1) != 1) _exit(121);
        tcsetpgrp(STDIN_FILENO, job);
        kill(-job, SIGCONT);
        continue;
      }
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
  }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    for (int *fd : {&master_, &report_[0], &report_[1], &command_[0], &command_[1]}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int report_[2] = {-1, -1}, command_[2] = {-1, -1};
  termios before_{};
  std::string output_;
};
