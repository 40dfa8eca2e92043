#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "exit_guard.h"
#include "keys.h"
#include "terminal_render.h"
#include "terminal_modes.h"

namespace {

constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kCtrlZ = 26;
constexpr int kTerminalGoneExit = 129;  // as after SIGHUP

// Everything the signal handlers touch. They only set flags and wake the
// input wait through the pipe; the work happens in ReadKeys and Present.
// The crash handler alone acts at once, using only write, tcsetattr, signal
// and raise, which are async-signal-safe.
volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t ending_signal = 0;
volatile std::sig_atomic_t interrupted = 0;
volatile std::sig_atomic_t terminal_taken = 0;
volatile std::sig_atomic_t on_linux_console = 0;
int wake_pipe[2] = {-1, -1};
termios saved_modes;

void WakeUp() {
  const int saved_errno = errno;
  const char byte = 0;
  if (write(wake_pipe[1], &byte, 1) < 0) {
    // The pipe is full: a wake-up is pending already.
  }
  errno = saved_errno;
}

void OnSignal(int signo) {
  switch (signo) {
    case SIGINT:
      RequestBreak();
      interrupted = 1;
      break;
    case SIGTSTP: stop_requested = 1; break;
    case SIGCONT: continued = 1; break;
    case SIGWINCH: resized = 1; break;
    default: ending_signal = signo; break;
  }
  WakeUp();
}

void OnCrash(int signo) {
  if (terminal_taken) {
    if (write(STDOUT_FILENO, kRestoreModes.data(), kRestoreModes.size()) < 0) {
      // Nothing more can be done for the terminal from here.
    }
    if (on_linux_console && write(STDOUT_FILENO, kRestoreLinuxConsole.data(), kRestoreLinuxConsole.size()) < 0) {
      // As above.
    }
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_modes);
  }
  signal(signo, SIG_DFL);
  raise(signo);  // delivered with the default action when the handler returns
}

void Install(int signo, void (*handler)(int), int flags = 0) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESTART | flags;
  sigaction(signo, &action, nullptr);
}

// A stack overflow is a crash too, and its handler needs a stack of its own.
void InstallCrashHandlers() {
  static char crash_stack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = crash_stack;
  stack.ss_size = sizeof crash_stack;
  const int on_stack = sigaltstack(&stack, nullptr) == 0 ? SA_ONSTACK : 0;
  for (int signo : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE}) Install(signo, OnCrash, on_stack);
}

// The kernel ignores a stop signal for a process group that no job-control
// shell looks after (it could never be continued); do the same for Ctrl-Z.
bool SomeoneCanContinueUs() {
  const pid_t parent = getppid();
  return getpgid(parent) != getpgrp() && getsid(parent) == getsid(0);
}

class Terminal : public Frontend {
 public:
  Terminal(ColourDepth depth, bool linux_console) : renderer_(depth), linux_console_(linux_console) {}

  void Open();
  void Restore();

  void Present(const ScreenState &screen) override;
  void ReadKeys(int timeout_ms, std::vector<KeyEvent> &keys) override;
  std::int64_t NowMs() override;
  void Beep() override { Write("\a"); }

 private:
  void Take();
  void HandBack(bool at_exit);
  void ServiceSignals();
  void Suspend();
  bool UpdateSize();
  void Redraw();
  void ShowSizeMessage();
  void TakeTyped(std::vector<KeyEvent> &typed, std::vector<KeyEvent> &keys);
  bool Write(std::string_view bytes);
  [[noreturn]] void Gone();

  KeyDecoder decoder_;
  Renderer renderer_;
  bool linux_console_;
  std::string out_;
  int width_ = 0, height_ = 0;
  bool too_small_ = false;
  bool holding_ = false;  // a screen presented while too small waits in held_
  ScreenState held_{};
  bool asked_to_grow_ = false;
  int first_width_ = 0, first_height_ = 0;
  bool gone_ = false;
  bool restoring_ = false;
  bool handed_back_ = false;
  std::int64_t last_byte_ms_ = 0;
};

Terminal *the_terminal = nullptr;

void RestoreAtExit() { the_terminal->Restore(); }

std::int64_t Terminal::NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool Terminal::Write(std::string_view bytes) {
  if (gone_ || handed_back_) return false;
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      poll(&out, 1, 100);
      continue;
    }
    if (restoring_) {
      gone_ = true;
      return false;
    }
    Gone();
  }
  return true;
}

void Terminal::Gone() {
  gone_ = true;
  ExitProgram(kTerminalGoneExit);
}

void Terminal::Take() {
  termios raw = saved_modes;
  MakeRaw(raw);
  while (tcsetattr(STDIN_FILENO, TCSANOW, &raw) < 0 && errno == EINTR) {
  }
  terminal_taken = 1;
  Write(kTakeModes);
  if (linux_console_) Write(kTakeLinuxConsole);
}

void Terminal::HandBack(bool at_exit) {
  std::string bytes(kRestoreModes);
  if (linux_console_) {
    bytes += kRestoreLinuxConsole;
    bytes += "\x1b[H\x1b[2J";  // its terminfo has no alternate screen
  }
  if (at_exit && asked_to_grow_) bytes += ResizeRequest(first_width_, first_height_);
  Write(bytes);
  terminal_taken = 0;
  while (tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_modes) < 0 && errno == EINTR) {
  }
}

void Terminal::Open() {
  Take();
  UpdateSize();
  first_width_ = width_;
  first_height_ = height_;
  if (too_small_) {
    // Terminals that allow window operations grow; the rest ignore this.
    asked_to_grow_ = true;
    Write(ResizeRequest(std::max(width_, kScreenColumns), std::max(height_, kScreenRows)));
  }
  Redraw();
}

void Terminal::Restore() {
  restoring_ = true;
  HandBack(true);
  handed_back_ = true;  // whatever runs after this must not draw on the shell's screen
}

bool Terminal::UpdateSize() {
  winsize ws{};
  int w = kScreenColumns, h = kScreenRows;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    w = ws.ws_col;
    h = ws.ws_row;
  }
  if (w == width_ && h == height_) return false;
  width_ = w;
  height_ = h;
  too_small_ = w < kScreenColumns || h < kScreenRows;
  renderer_.SetOrigin(too_small_ ? 0 : (w - kScreenColumns) / 2, too_small_ ? 0 : (h - kScreenRows) / 2);
  return true;
}

void Terminal::ShowSizeMessage() {
  out_.clear();
  AppendSizeMessage(width_, height_, out_);
  Write(out_);
}

void Terminal::Redraw() {
  if (too_small_) return ShowSizeMessage();
  out_.clear();
  if (holding_) {
    renderer_.Invalidate();
    renderer_.Render(held_, out_);
    holding_ = false;
  } else {
    renderer_.Repaint(out_);
  }
  Write(out_);
}

void Terminal::Suspend() {
  stop_requested = 0;
  if (!SomeoneCanContinueUs()) return;
  RunSuspendHooks();
  HandBack(false);
  raise(SIGSTOP);
  continued = 0;
  Take();
  UpdateSize();
  renderer_.Invalidate();
  Redraw();
  RunResumeHooks();
}

void Terminal::ServiceSignals() {
  if (const int signo = ending_signal) {
    ending_signal = 0;  // exit hooks may present a last frame; that must not start over
    ExitProgram(128 + signo);
  }
  if (stop_requested) Suspend();
  if (continued) {
    // Stopped by someone else (SIGSTOP): the shell may have changed the modes.
    continued = 0;
    Take();
    UpdateSize();
    renderer_.Invalidate();
    Redraw();
  }
  if (resized) {
    resized = 0;
    if (UpdateSize()) Redraw();
  }
}

void Terminal::Present(const ScreenState &screen) {
  ServiceSignals();
  if (too_small_) {
    held_ = screen;
    holding_ = true;
    return;
  }
  out_.clear();
  renderer_.Render(screen, out_);
  if (!out_.empty()) Write(out_);
}

void Terminal::TakeTyped(std::vector<KeyEvent> &typed, std::vector<KeyEvent> &keys) {
  for (KeyEvent key : typed) {
    if (key == KeyEvent{kCtrlZ, 0}) {
      Suspend();
      continue;
    }
    // Keys typed blind, while the screen cannot be shown, are dropped;
    // Ctrl-C still ends the program.
    if (too_small_ && key.character != kCtrlC) continue;
    keys.push_back(key);
  }
  typed.clear();
}

void Terminal::ReadKeys(int timeout_ms, std::vector<KeyEvent> &keys) {
  const std::size_t had = keys.size();
  const std::int64_t deadline = timeout_ms < 0 ? -1 : NowMs() + timeout_ms;
  std::vector<KeyEvent> typed;
  for (;;) {
    ServiceSignals();
    if (interrupted) {
      interrupted = 0;
      return;
    }
    if (keys.size() > had) return;
    const std::int64_t now = NowMs();
    std::int64_t wait = deadline < 0 ? -1 : std::max<std::int64_t>(deadline - now, 0);
    if (const int pending = decoder_.PendingTimeoutMs(); pending >= 0) {
      const std::int64_t left = last_byte_ms_ + pending - now;
      if (left <= 0) {
        decoder_.TimeOut(typed);
        TakeTyped(typed, keys);
        continue;
      }
      if (wait < 0 || left < wait) wait = left;
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(wait));
    if (ready < 0) {
      if (errno == EINTR) continue;
      Gone();
    }
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (read(wake_pipe[0], drain, sizeof drain) > 0) {
      }
    }
    if (fds[0].revents & POLLIN) {
      char bytes[4096];
      const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) Gone();
      last_byte_ms_ = NowMs();
      decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(n)), typed);
      TakeTyped(typed, keys);
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      Gone();
    }
    if (deadline >= 0 && NowMs() >= deadline) return;
  }
}

ColourDepth DetectColourDepth() {
  const char *term = std::getenv("TERM");
  if (term && std::strcmp(term, "linux") == 0) return ColourDepth::kLinuxConsole;
  const char *colorterm = std::getenv("COLORTERM");
  if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
    return ColourDepth::kTrueColour;
  if (term && std::strstr(term, "direct")) return ColourDepth::kTrueColour;
  return ColourDepth::k256;
}

}  // namespace

Frontend *OpenTerminal() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("tavrin: standard input and output must be a terminal\n", stderr);
    return nullptr;
  }
  const char *term = std::getenv("TERM");
  if (term && std::strcmp(term, "dumb") == 0) {
    std::fputs("tavrin: this terminal (TERM=dumb) cannot show a colour text screen\n", stderr);
    return nullptr;
  }
  if (tcgetattr(STDIN_FILENO, &saved_modes) < 0 || pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) < 0) {
    std::fprintf(stderr, "tavrin: cannot take over the terminal: %s\n", std::strerror(errno));
    return nullptr;
  }
  const bool linux_console = term && std::strcmp(term, "linux") == 0;
  on_linux_console = linux_console;
  static Terminal terminal(DetectColourDepth(), linux_console);
  the_terminal = &terminal;
  for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH}) Install(signo, OnSignal);
  InstallCrashHandlers();
  AddExitHook(RestoreAtExit);
  terminal.Open();
  return &terminal;
}
