// The screen model behind the console operations, and the seam that front-ends
// plug into. Only front-ends and tests need this header.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "console.h"

struct Cell {
  std::uint8_t glyph;
  std::uint8_t attribute;  // foreground in bits 0-3, background in 4-6, blink in 7
  bool operator==(const Cell &) const = default;
};

struct ScreenState {
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> cells;  // [row-1][column-1]
  int column = 1, row = 1;                                           // the cursor
  std::uint8_t attribute = 0x07;                                     // current colours
  std::array<DacEntry, 256> dac;
};

// Whether two screens show the same: the cells, the palette and the cursor's
// place (the current colours show nowhere until written with).
bool SameLook(const ScreenState &a, const ScreenState &b);

// A colour of 8 bits per channel, as 0x00RRGGBB.
using Rgb = std::uint32_t;

// A 6-bit DAC component as 8 bits: round(v * 255 / 63), the VGA's own
// scale, so that 63 is full brightness. Every front-end's colours come
// through here.
constexpr std::uint8_t DacComponentTo8(std::uint8_t v) {
  return static_cast<std::uint8_t>(((v & 63) * 255 + 31) / 63);
}
constexpr Rgb DacToRgb(DacEntry e) {
  return static_cast<Rgb>(DacComponentTo8(e.red)) << 16 | static_cast<Rgb>(DacComponentTo8(e.green)) << 8 |
         DacComponentTo8(e.blue);
}

// The DAC values the VGA BIOS loads for colour text mode.
std::array<DacEntry, 256> StandardTextDac();
// The DAC register that text colour 0..15 is shown through.
int DacIndexOfColour(int colour);

struct KeyEvent {
  std::uint8_t character;  // 0 for a key without one
  std::uint8_t scan;       // the BIOS scan code, used when character is 0
  bool operator==(const KeyEvent &) const = default;
};

// What presents the model and delivers keys.
class Frontend {
 public:
  virtual ~Frontend() = default;
  virtual void Present(const ScreenState &screen) = 0;
  // Waits until a key arrives or timeout_ms passes (-1: no limit), appending
  // every key decoded meanwhile.
  virtual void ReadKeys(int timeout_ms, std::vector<KeyEvent> &keys) = 0;
  // Milliseconds on a monotonic clock.
  virtual std::int64_t NowMs() = 0;
  virtual void Beep() {}
};

// Starts the console on a front-end: the screen model is reset to a blank
// light grey on black screen with the standard DAC. The front-end is not owned.
void StartConsole(Frontend *frontend);
// The model as it stands.
const ScreenState &Screen();
// Rows that line feeds on the bottom row have scrolled off the top since
// StartConsole: where a write left the screen is the model's, and this says
// whether the whole screen moved under it.
std::int64_t ScrolledRows();
// Keys typed but not yet taken by GetKey.
std::size_t PendingKeys();

// Ctrl-Break: raised by a front-end (or a SIGINT); acted on at the end of the
// next output or GetKey, or when a front-end calls CheckBreak.
void RequestBreak();
// Ends the program now if a break was requested.
void CheckBreak();
// What the console does after every front-end call, and what long file work
// does between its buffers (the front-ends make it the pending exit check):
// ends the program for an ending request (signals.h), and makes a SIGINT
// Ctrl-Break, which is then acted on as any other.
void ActOnEndingRequests();
