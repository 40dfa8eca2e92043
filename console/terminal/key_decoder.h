// Turns the bytes a terminal sends for its keys into PC keys: a character, or
// 0 and a BIOS scan code. Bytes may arrive in any pieces; an unfinished
// sequence waits for the rest until the caller reports that none came.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend.h"
#include "pc_keys.h"

// How long a trailing Esc waits for the rest of a sequence before it counts
// as the Esc key, and how long any other unfinished sequence waits.
constexpr int kLoneEscapeTimeoutMs = 40;
constexpr int kSequenceTimeoutMs = 100;

// Answers to the questions the terminal asks at start (terminal_modes.h).
// They arrive among the keys and are taken out of them.
struct TerminalAnswers {
  bool device_attributes = false;  // a DA1 answer came
  // What DECRPM said of mode 2026 (1 or 2: known; 0 unknown; 4 always off),
  // if it came before the DA1 answer; -1 otherwise.
  int synchronized_output = -1;
  // What DECRPM said of mode 1007, alternate scroll (1 set, 2 reset, 3
  // always set, ...), if it came before the DA1 answer; -1 otherwise.
  int alternate_scroll = -1;
  // The colours 0-15 of the terminal's palette (OSC 4) as it gave them, in
  // its own "rgb:" form; empty where no answer came before DA1.
  std::array<std::string, 16> palette;
  // The kitty keyboard protocol's flags (CSI ? flags u) if they came before
  // DA1; -1 otherwise.
  int keyboard_flags = -1;
};

class KeyDecoder {
 public:
  // Decodes the bytes, appending every key they complete.
  void Feed(std::string_view bytes, std::vector<KeyEvent> &keys);
  // Milliseconds to wait for more bytes before calling TimeOut; -1 when
  // nothing is pending.
  int PendingTimeoutMs() const;
  // No more bytes came in time: a trailing Esc becomes the Esc key (or Alt
  // plus the key it stood before), anything else unfinished is dropped.
  void TimeOut(std::vector<KeyEvent> &keys);
  const TerminalAnswers &Answers() const { return answers_; }

 private:
  enum class State { kGround, kEscape, kEscapeEscape, kCsi, kCsiLinux, kSs3, kString, kStringEscape, kUtf8 };

  // One byte, read in the state the bytes before it left; one function a state.
  void Step(std::uint8_t byte, std::vector<KeyEvent> &keys);
  void Ground(std::uint8_t byte, std::vector<KeyEvent> &keys);
  void Escape(std::uint8_t byte, std::vector<KeyEvent> &keys);
  void EscapeEscape(std::uint8_t byte, std::vector<KeyEvent> &keys);
  void Sequence(std::uint8_t byte, std::vector<KeyEvent> &keys);  // CSI or SS3
  void CsiLinux(std::uint8_t byte, std::vector<KeyEvent> &keys);
  void String(std::uint8_t byte);
  void StringEscape(std::uint8_t byte, std::vector<KeyEvent> &keys);
  void Utf8(std::uint8_t byte, std::vector<KeyEvent> &keys);
  void Plain(std::uint8_t byte, bool alt, std::vector<KeyEvent> &keys);
  void StartSequence(State state, bool alt);
  void DispatchCsi(std::uint8_t final_byte, std::vector<KeyEvent> &keys);
  void DispatchSs3(std::uint8_t final_byte, std::vector<KeyEvent> &keys);
  std::vector<int> Parameters() const;
  bool TakeAnswer(std::uint8_t final_byte);
  void TakeStringAnswer();
  void DispatchKittyKey(std::vector<KeyEvent> &keys);

  State state_ = State::kGround;
  bool alt_ = false;          // an extra Esc came before the sequence
  std::string collected_;     // parameter and intermediate bytes of a CSI or SS3
  bool overflow_ = false;     // the sequence outgrew collected_; it is dropped at its end
  std::uint8_t introducer_ = 0;  // the byte after Esc that opened a string
  std::size_t string_length_ = 0;
  std::string string_start_;  // the first bytes of an OSC string, for the palette's answers
  std::string utf8_;          // the bytes of a UTF-8 character so far
  int utf8_length_ = 0;       // how many it takes
  TerminalAnswers answers_;
};
