// The terminal front-end's state, shared by its two halves: terminal.cpp
// takes the terminal over, presents frames and hands it back;
// terminal_input.cpp waits for keys. Only these two files include this.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend.h"
#include "key_decoder.h"
#include "terminal_caps.h"
#include "terminal_render.h"

class Terminal : public Frontend {
 public:
  Terminal(const termios &found, const TerminalCaps &caps)
      : saved_modes_(found), caps_(caps), renderer_(caps) {}

  // terminal.cpp
  void Open();
  void Restore();

  void Present(const ScreenState &screen) override;
  std::int64_t NowMs() override;
  // However many BELs the screen's text held since the last frame, the next
  // frame rings once.
  void Beep() override { bell_ = true; }

 private:
  void Take();
  void ArmRestore();
  void HandBack(bool at_exit);
  void Reacquire();
  void Suspend();
  void ServiceSignals();
  bool UpdateSize();
  void Redraw();
  void WriteFrame(const std::string &frame);
  bool Write(std::string_view bytes);
  void Gone();

  // terminal_input.cpp
 public:
  void ReadKeys(int timeout_ms, std::vector<KeyEvent> &keys) override;

 private:
  void AskWhatTheTerminalCan();
  void Poll(std::int64_t wait_ms);
  void TakeTyped(std::vector<KeyEvent> &keys);
  [[noreturn]] void LeaveTooSmall();

  termios saved_modes_;  // as found at start, given back on every way out
  // What the terminal can do: completed by the question at start. Its
  // restore is what a signal handler writes, so it changes only while no
  // handler is armed.
  TerminalCaps caps_;
  KeyDecoder decoder_;
  TerminalRenderer renderer_;
  bool bell_ = false;
  std::string out_;
  std::vector<KeyEvent> typed_;  // decoded, not yet handed on
  int width_ = 0, height_ = 0;
  bool too_small_ = false;
  bool holding_ = false;  // a screen presented while too small waits in held_
  ScreenState held_{};
  bool asked_to_grow_ = false;
  int first_width_ = 0, first_height_ = 0;
  // The terminal cannot be written to any more (hung up, closed): nothing
  // is sent to it again.
  bool gone_ = false;
  // The restore at exit has begun: a write that fails now marks the
  // terminal gone instead of starting the ending over.
  bool restoring_ = false;
  // The terminal is the shell's again: whatever runs after the restore (a
  // last frame from an exit hook) must not draw on its screen.
  bool handed_back_ = false;
  std::int64_t last_byte_ms_ = 0;
};


