// A program run on a pseudo-terminal of 80 x 25, as a user starts it from a
// shell: its arguments, environment changes, working directory and, for a
// test run as root, optionally another user. The test reads what it draws,
// types keys, and gets its exit code. On Linux, tcgetattr on the master side
// reads the modes that the program set on its side.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct PtyLaunch {
  std::string program;
  std::vector<std::string> args;                             // after argv[0]
  std::vector<std::pair<std::string, std::string>> set_env;  // TERM is xterm-256color unless set here
  std::vector<std::string> unset_env;
  std::string directory;        // empty: the test's own
  std::optional<uid_t> run_as;  // a user id (with the same group id) for the program
};

class PtySession {
 public:
  // Guards against a hang only; nothing here measures speed.
  static constexpr int kHangGuardMs = 30000;

  ~PtySession() { Stop(); }

  void Start(const PtyLaunch &launch) {
    Stop();
    output_.clear();
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    int slave = -1;
    ASSERT_EQ(openpty(&master_, &slave, nullptr, nullptr, &size), 0);
    ASSERT_EQ(tcgetattr(master_, &before_), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      close(master_);
      if (login_tty(slave) < 0) _exit(126);
      for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTOU, SIGTTIN}) signal(s, SIG_DFL);
      setenv("TERM", "xterm-256color", 1);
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

  // The exit code once the program has ended (128 + N after signal N);
  // kills it if it hangs.
  int WaitExit() {
    const std::int64_t until = Millis() + kHangGuardMs;
    int status = 0;
    for (;;) {
      Pump(20);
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
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Whether the terminal is in the modes it had before the program started.
  bool ModesAsBefore() const {
    termios now{};
    if (tcgetattr(master_, &now) != 0) return false;
    return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag &&
           now.c_cflag == before_.c_cflag && now.c_lflag == before_.c_lflag &&
           std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0;
  }

  pid_t pid() const { return pid_; }
  const std::string &output() const { return output_; }

 private:
  static std::int64_t Millis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  termios before_{};
  std::string output_;
};
