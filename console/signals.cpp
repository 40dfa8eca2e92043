#include "signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>

#include "exit_guard.h"

namespace {

// Everything the handlers touch is here. They use only write, fcntl,
// tcflush, tcsetattr, unlink, rmdir, signal, raise and _exit, which are
// async-signal-safe.
volatile std::sig_atomic_t ending_signal = 0;
int requested_ending = 0;  // a front-end's, set outside the handlers
volatile std::sig_atomic_t ending_seen = 0;  // stays set once an ending began
volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t interrupted = 0;
volatile std::sig_atomic_t armed = 0;
volatile std::sig_atomic_t frame_open = 0;
int wake_pipe[2] = {-1, -1};
termios emergency_modes;
std::string_view emergency_restore, emergency_close_frame;

void OnSignal(int signo);
void OnCrash(int signo);

// Every signal the reader handles, and how.
struct Handled {
  int signo;
  void (*handler)(int);
  struct sigaction previous {};
};
Handled handled[] = {
    // Job control and resizing: flags for the terminal.
    {SIGTSTP, OnSignal}, {SIGCONT, OnSignal}, {SIGWINCH, OnSignal},
    // The rest would end the process and leave the terminal raw. The ending path:
    {SIGINT, OnSignal}, {SIGTERM, OnSignal}, {SIGHUP, OnSignal}, {SIGQUIT, OnSignal}, {SIGUSR1, OnSignal},
    {SIGUSR2, OnSignal}, {SIGALRM, OnSignal}, {SIGVTALRM, OnSignal}, {SIGPROF, OnSignal}, {SIGXCPU, OnSignal},
    {SIGIO, OnSignal}, {SIGPWR, OnSignal}, {SIGSTKFLT, OnSignal},
    // The crash path:
    {SIGSEGV, OnCrash}, {SIGBUS, OnCrash}, {SIGABRT, OnCrash}, {SIGILL, OnCrash}, {SIGFPE, OnCrash},
    {SIGSYS, OnCrash}, {SIGTRAP, OnCrash},
    // Nothing: the write they would interrupt fails instead, with an error
    // that the run-time error report names.
    {SIGPIPE, SIG_IGN}, {SIGXFSZ, SIG_IGN},
};
// The real-time signals end the process by default too; glibc keeps the
// lowest few for itself, SIGRTMIN is the first one free.
constexpr int kMaxRealTime = 32;
struct sigaction previous_real_time[kMaxRealTime];

void WakeUp() {
  const int saved_errno = errno;
  const char byte = 0;
  if (write(wake_pipe[1], &byte, 1) < 0) {
    // The pipe is full: a wake-up is pending already.
  }
  errno = saved_errno;
}

// Without blocking: a terminal that reads nothing must not hold the way out.
// False when the terminal has no room for the bytes.
bool WriteWithoutWaiting(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void RestoreFromHandler() {
  if (!armed) return;
  armed = 0;
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
  const std::string_view close = frame_open ? emergency_close_frame : std::string_view();
  if (!WriteWithoutWaiting(close) || !WriteWithoutWaiting(emergency_restore)) {
    // No room: drop what is still queued for the terminal (our own frames),
    // which may cut a frame anywhere, and try once more.
    tcflush(STDOUT_FILENO, TCOFLUSH);
    WriteWithoutWaiting(emergency_close_frame);
    WriteWithoutWaiting(emergency_restore);
  }
  if (flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, flags);
  // TCSANOW: TCSAFLUSH would wait for output the terminal may never take.
  tcsetattr(STDIN_FILENO, TCSANOW, &emergency_modes);
  tcflush(STDIN_FILENO, TCIFLUSH);
}

int EndingExitCode(int signo) { return signo == SIGINT ? kExitBreak : ExitStatusOfSignal(signo); }

void OnSignal(int signo) {
  switch (signo) {
    case SIGTSTP: stop_requested = 1; break;
    case SIGCONT: continued = 1; break;
    case SIGWINCH: resized = 1; break;
    default:
      if (ending_seen) {
        RestoreFromHandler();
        RunEmergencyRemovals();
        _exit(EndingExitCode(signo));
      }
      ending_seen = 1;
      if (signo == SIGINT)
        interrupted = 1;
      else
        ending_signal = signo;
      break;
  }
  WakeUp();
}

// Ends with the signal's own default action, whatever handler was there
// before us: a crash must not carry on.
void OnCrash(int signo) {
  RestoreFromHandler();
  RunEmergencyRemovals();
  signal(signo, SIG_DFL);
  raise(signo);  // delivered when the handler returns
}

void Install(int signo, void (*handler)(int), struct sigaction &previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // A stack overflow is a crash too, and its handler needs a stack of its own.
  if (handler == OnCrash) action.sa_flags |= SA_ONSTACK;
  sigaction(signo, &action, &previous);
}

void GiveBack(int signo, void (*ours)(int), const struct sigaction &previous) {
  struct sigaction now {};
  if (sigaction(signo, nullptr, &now) == 0 && now.sa_handler == ours) sigaction(signo, &previous, nullptr);
}

int RealTimeCount() { return SIGRTMAX - SIGRTMIN + 1 < kMaxRealTime ? SIGRTMAX - SIGRTMIN + 1 : kMaxRealTime; }

}  // namespace

bool InstallSignalHandlers() {
  if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) < 0) return false;
  static char crash_stack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = crash_stack;
  stack.ss_size = sizeof crash_stack;
  sigaltstack(&stack, nullptr);
  for (Handled &h : handled) Install(h.signo, h.handler, h.previous);
  for (int i = 0; i < RealTimeCount(); ++i) Install(SIGRTMIN + i, OnSignal, previous_real_time[i]);
  return true;
}

void RestoreSignalHandlers() {
  for (const Handled &h : handled) GiveBack(h.signo, h.handler, h.previous);
  for (int i = 0; i < RealTimeCount(); ++i) GiveBack(SIGRTMIN + i, OnSignal, previous_real_time[i]);
}

void ArmEmergencyRestore(const termios &modes, std::string_view restore, std::string_view close_frame) {
  armed = 0;
  emergency_modes = modes;
  emergency_restore = restore;
  emergency_close_frame = close_frame;
  armed = 1;
}

void DisarmEmergencyRestore() { armed = 0; }
void SetFrameOpen(bool open) { frame_open = open; }

int WakeFd() { return wake_pipe[0]; }

void DrainWakeUps() {
  char drain[64];
  while (read(wake_pipe[0], drain, sizeof drain) > 0) {
  }
}

void RequestEnding(int status) {
  if (requested_ending == 0) requested_ending = status;
}

int TakeEndingRequest() {
  const int status = requested_ending;
  requested_ending = 0;
  const int signo = ending_signal;
  ending_signal = 0;
  if (status != 0) return status;
  return signo != 0 ? ExitStatusOfSignal(signo) : 0;
}

bool EndingPending() { return requested_ending != 0 || ending_signal != 0 || interrupted != 0; }

namespace {
bool Consume(volatile std::sig_atomic_t &flag) {
  const bool was = flag != 0;
  flag = 0;
  return was;
}
}  // namespace

bool TakeStopRequest() { return Consume(stop_requested); }
bool TakeContinued() { return Consume(continued); }
bool TakeResized() { return Consume(resized); }
bool TakeInterrupted() { return Consume(interrupted); }

bool SomeoneCanContinueUs() {
  const pid_t parent = getppid();
  return getpgid(parent) != getpgrp() && getsid(parent) == getsid(0);
}

void StopUntilContinued() {
  raise(SIGSTOP);
  continued = 0;  // our own continuation: the caller takes the terminal back
}
