// The terminal front-end's input side: the wait for keys and signals, the
// answers to the question asked at start, and the keys typed while the
// screen cannot be shown.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "exit_guard.h"
#include "signals.h"
#include "terminal_front.h"
#include "terminal_modes.h"

namespace {

constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kCtrlZ = 26;
constexpr std::uint8_t kEsc = 27;
constexpr int kTooSmallExit = 1;  // as when the terminal cannot show the screen at all

}  // namespace

// Keys typed meanwhile are kept for the first ReadKeys; an answer that comes
// after the wait is dropped by the decoder like any other.
void Terminal::AskWhatTheTerminalCan() {
  Write(QuestionFor(caps_));
  const std::int64_t deadline = NowMs() + kAnswerWaitMs;
  for (std::int64_t left; !decoder_.Answers().device_attributes && (left = deadline - NowMs()) > 0;) Poll(left);
  // The restore string is replaced only while no handler can be writing it.
  DisarmEmergencyRestore();
  TakeAnswers(decoder_.Answers(), caps_);
  ArmRestore();
  renderer_ = TerminalRenderer(caps_);
  if (caps_.kitty_keys) Write(kPushKittyKeys);
}

void Terminal::LeaveTooSmall() {
  RunExitHooks();  // the terminal back first, so that the line is seen
  std::fprintf(stderr, "tavrin: the terminal is %d x %d, smaller than %d x %d\n", width_, height_, kScreenColumns,
               kScreenRows);
  ExitProgram(kTooSmallExit);
}

void Terminal::TakeTyped(std::vector<KeyEvent> &keys) {
  std::vector<KeyEvent> typed;
  typed.swap(typed_);
  for (KeyEvent key : typed) {
    if (key == KeyEvent{kCtrlZ, 0}) {
      Suspend();
      continue;
    }
    // Keys typed blind, while the screen cannot be shown, are dropped, but
    // for those a user tries to leave with; Ctrl-C is still Ctrl-Break.
    if (too_small_ && key.character != kCtrlC) {
      if (key.character == kEsc || key.character == 'q' || key.character == 'Q') LeaveTooSmall();
      continue;
    }
    keys.push_back(key);
  }
}

// Waits up to wait_ms (-1: no limit) for input or a signal; decodes the input into typed_.
void Terminal::Poll(std::int64_t wait_ms) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
  const int ready = poll(fds, 2, static_cast<int>(wait_ms));
  if (ready < 0) {
    if (errno != EINTR) Gone();
    return;
  }
  if (fds[1].revents & POLLIN) DrainWakeUps();
  if (fds[0].revents & POLLIN) {
    char bytes[4096];
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) return Gone();
    last_byte_ms_ = NowMs();
    decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(n)), typed_);
  } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    Gone();
  }
}

void Terminal::ReadKeys(int timeout_ms, std::vector<KeyEvent> &keys) {
  const std::size_t had = keys.size();
  const std::int64_t deadline = timeout_ms < 0 ? -1 : NowMs() + timeout_ms;
  for (;;) {
    ServiceSignals();
    // Acted on by the console once this returns.
    if (gone_ || EndingPending()) return;
    TakeTyped(keys);  // keys that came during the question at start
    if (keys.size() > had) return;
    const std::int64_t now = NowMs();
    std::int64_t wait = deadline < 0 ? -1 : std::max<std::int64_t>(deadline - now, 0);
    if (const int pending = decoder_.PendingTimeoutMs(); pending >= 0) {
      const std::int64_t left = last_byte_ms_ + pending - now;
      if (left <= 0) {
        decoder_.TimeOut(typed_);
        continue;
      }
      if (wait < 0 || left < wait) wait = left;
    }
    Poll(wait);
    if (gone_) return;
    TakeTyped(keys);
    if (deadline >= 0 && NowMs() >= deadline) return;
  }
}

