// The scripted front-end, which the tests and tavrin-shot drive: keys come
// from a script, time is a virtual clock that the waits advance at once, and
// every presented frame that differs from the one before is kept.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend.h"

// Thrown by GetKey when the script has no key left: the test drove the
// program further than it meant to.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("scripted console: no scripted key left") {}
};

struct Frame {
  std::int64_t at_ms;
  ScreenState screen;
};

class ScriptedFrontend : public Frontend {
 public:
  // A key that arrives when the clock reaches at_ms (0: already typed).
  void Type(KeyEvent key, std::int64_t at_ms = 0);
  void Type(std::uint8_t character) { Type(KeyEvent{character, 0}); }
  void TypeScan(std::uint8_t scan) { Type(KeyEvent{0, scan}); }
  void Type(const std::string &characters);

  void Present(const ScreenState &screen) override;
  void ReadKeys(int timeout_ms, std::vector<KeyEvent> &keys) override;
  std::int64_t NowMs() override { return now_ms_; }
  void Beep() override { ++beeps; }

  std::size_t KeysLeft() const { return script_.size() - next_; }

  std::vector<Frame> frames;  // distinct presented frames, in order
  // The screen as presented each time GetKey had to wait for a key: what the
  // user saw when pressing it.
  std::vector<ScreenState> screens_at_key_waits;
  int presents = 0;           // every Present call, changed or not
  // Virtual time that presenting a changed screen takes, as a slow terminal's
  // would; an unchanged one sends nothing and costs nothing.
  int present_cost_ms = 0;
  int beeps = 0;
  std::size_t frame_limit = 2000;  // older frames are dropped beyond this

 private:
  struct Scripted {
    KeyEvent key;
    std::int64_t at_ms;
  };
  std::vector<Scripted> script_;
  std::size_t next_ = 0;
  std::int64_t now_ms_ = 0;
  ScreenState last_presented_{};
};

// Reading the model in tests: the text of a row (glyph bytes), and the
// colours of one cell.
std::string RowText(const ScreenState &screen, int row);
int ForegroundAt(const ScreenState &screen, int column, int row);
int BackgroundAt(const ScreenState &screen, int column, int row);
