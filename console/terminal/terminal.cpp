// The terminal front-end's output side: taking the terminal over and handing
// it back, the stops and resizes between, and the frames.
#include "terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "exit_guard.h"
#include "signals.h"
#include "terminal_front.h"
#include "terminal_modes.h"

namespace {

// The exit hook takes no argument, so it finds the terminal through this pointer, which must be
// set before the hook is added.
Terminal *the_terminal = nullptr;

void RestoreAtExit() { the_terminal->Restore(); }

}  // namespace

std::int64_t Terminal::NowMs() {
  timespec ts{};
  // The monotonic clock does not jump when the wall clock is set, so differences between two
  // readings stay usable as waits.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// True only when every byte was taken. A short write goes round the loop with the remainder: if
// 300 of 1000 bytes go out, the next call offers the last 700.
bool Terminal::Write(std::string_view bytes) {
  if (gone_ || handed_back_) return false;
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A non-blocking output with a full buffer is waited on in slices of 100 ms, which keeps the
    // loop from spinning.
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
    return false;
  }
  return true;
}

void Terminal::WriteFrame(const std::string &frame) {
  if (frame.empty()) return;
  SetFrameOpen(true);
  Write(frame);
  SetFrameOpen(false);
}

// The console ends the program once the front-end returns.
void Terminal::Gone() {
  gone_ = true;
  RequestEnding(kExitHangUp);
}

void Terminal::Take() {
  // Starts from the modes found at start, not the current ones, so a retake after a stop ignores
  // what the shell set meanwhile.
  termios raw = saved_modes_;
  MakeRaw(raw);
  while (tcsetattr(STDIN_FILENO, TCSANOW, &raw) < 0 && errno == EINTR) {
  }
  // Armed before the first byte that alters the screen goes out.
  ArmRestore();
  Write(caps_.take);
}

void Terminal::ArmRestore() {
  ArmEmergencyRestore(saved_modes_, caps_.restore,
                      caps_.synchronized_output ? kCancelSynchronizedFrame : kCancelFrame);
}

// The screen goes back first, then the line modes. The emergency restore is disarmed last, so it
// covers both steps.
void Terminal::HandBack(bool at_exit) {
  std::string bytes = caps_.restore;
  // Only for good: after a suspend the program returns and still wants the larger window.
  if (at_exit && asked_to_grow_) bytes += ResizeRequest(first_width_, first_height_);
  Write(bytes);
  // TCSAFLUSH lets the output drain and discards unread input, so leftover keys do not reach the
  // shell.
  while (tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_modes_) < 0 && errno == EINTR) {
  }
  DisarmEmergencyRestore();
}

// Back after a stop, ours or someone else's (SIGSTOP): the shell may have
// changed the modes and drawn over the screen.
void Terminal::Reacquire() {
  Take();
  UpdateSize();
  // The size may be unchanged, so UpdateSize's result does not matter here: what the screen shows
  // is unknown and is drawn anew.
  renderer_.Invalidate();
  Redraw();
}

void Terminal::Open() {
  Take();
  AskWhatTheTerminalCan();
  UpdateSize();
  first_width_ = width_;
  first_height_ = height_;
  if (too_small_) {
    // Terminals that allow window operations grow; the rest ignore this.
    asked_to_grow_ = true;
    // Only the dimension that falls short is raised; a window already wide enough keeps its width.
    Write(ResizeRequest(std::max(width_, kScreenColumns), std::max(height_, kScreenRows)));
  }
  Redraw();
}

void Terminal::Restore() {
  // Set before HandBack writes, while handed_back_ must wait until after it, since Write refuses
  // everything from then on.
  restoring_ = true;
  HandBack(true);
  // Said once, after the terminal is back, where the user reads it.
  if (!caps_.utf8 && !gone_)
    std::fprintf(stderr, "tavrin: the locale's character set is %s, not UTF-8: the pages were drawn in ASCII; "
                 "a UTF-8 locale (LANG=C.UTF-8) shows their real glyphs\n", caps_.codeset.c_str());
  handed_back_ = true;  // whatever runs after this must not draw on the shell's screen
  SetPendingExitCheck(nullptr);
  RestoreSignalHandlers();
}

bool Terminal::UpdateSize() {
  winsize ws{};
  // Without a usable answer, a failed call or a zero size, the terminal counts as exactly large
  // enough. The stored size starts at 0 by 0, so the first call reports a change.
  int w = kScreenColumns, h = kScreenRows;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    w = ws.ws_col;
    h = ws.ws_row;
  }
  if (w == width_ && h == height_) return false;
  width_ = w;
  height_ = h;
  too_small_ = w < kScreenColumns || h < kScreenRows;
  renderer_.Place(w, h);
  return true;
}

void Terminal::Redraw() {
  out_.clear();
  if (too_small_) {
    AppendSizeMessage(width_, height_, caps_.synchronized_output, out_);
  } else if (holding_) {
    // The size message is on the screen, so the held frame cannot be drawn as a difference from
    // the last one.
    renderer_.Invalidate();
    renderer_.Render(held_, out_);
    holding_ = false;
  } else {
    renderer_.Repaint(out_);
  }
  WriteFrame(out_);
}

void Terminal::Suspend() {
  TakeStopRequest();  // a SIGTSTP that came with the key asks for the same stop
  // With nobody to continue the program the request is dropped, already consumed, and the terminal
  // stays taken.
  if (!SomeoneCanContinueUs()) return;
  RunSuspendHooks();
  HandBack(false);
  StopUntilContinued();
  Reacquire();
  RunResumeHooks();
}

void Terminal::ServiceSignals() {
  if (TakeStopRequest()) Suspend();
  if (TakeContinued()) Reacquire();
  // The flag is cleared first; a window resized and put back to its old size costs no redraw.
  if (TakeResized() && UpdateSize()) Redraw();
}

void Terminal::Present(const ScreenState &screen) {
  // Comes first so that the frame is rendered for the current size.
  ServiceSignals();
  out_.clear();
  if (too_small_) {
    // Each new screen replaces the one held, so only the latest appears once the window grows.
    held_ = screen;
    holding_ = true;
  } else {
    renderer_.Render(screen, out_);
  }
  // Added outside the branch: while the window is too small the frame is the BEL alone.
  if (bell_) out_ += '\a';
  bell_ = false;
  WriteFrame(out_);
}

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
  termios found{};
  if (tcgetattr(STDIN_FILENO, &found) < 0 || !InstallSignalHandlers()) {
    std::fprintf(stderr, "tavrin: cannot take over the terminal: %s\n", std::strerror(errno));
    return nullptr;
  }
  // Static, so the pointer kept for the exit hook and the one returned outlive this call; the
  // caller must not delete it.
  static Terminal terminal(found, DecideCapabilities(ReadTerminfo(term), ReadSurroundings(STDOUT_FILENO)));
  the_terminal = &terminal;
  // Hooked up before Open, so an exit during the questions or the first drawing still restores the
  // terminal.
  AddExitHook(RestoreAtExit);
  SetPendingExitCheck(ActOnEndingRequests);
  terminal.Open();
  return &terminal;
}
