// The text screen and keyboard the reader draws on: an 80 x 25 colour text
// screen with one cursor and a current colour pair, a keyboard that gives
// characters or 0 followed by a BIOS scan code, and a pause in milliseconds.
// The operations change a screen model at memory speed; a front-end (the
// terminal, the window, or the scripted one of the tests) shows the model
// before every wait.
#pragma once

#include <cstdint>
#include <string_view>

#include "text_screen.h"

// Scan codes the reader compares with.
constexpr std::uint8_t kScanHome = 0x47;
constexpr std::uint8_t kScanUp = 0x48;
constexpr std::uint8_t kScanPgUp = 0x49;
constexpr std::uint8_t kScanLeft = 0x4B;
constexpr std::uint8_t kScanRight = 0x4D;
constexpr std::uint8_t kScanEnd = 0x4F;
constexpr std::uint8_t kScanDown = 0x50;
constexpr std::uint8_t kScanPgDn = 0x51;

// Moves the cursor; a column outside 1..80 or a row outside 1..25 leaves it.
void MoveCursor(int column, int row);
// Colour 0..15 for later output; background kept, blinking off.
void SetForeground(int colour);
// Colour 0..7 for later output; foreground kept.
void SetBackground(int colour);
// Fills the screen with blanks in the current colours; cursor to (1, 1).
void ClearScreen();
// Writes one byte at the cursor as a code page 437 glyph; 13, 10, 8 and 7 are
// controls. Wraps after column 80 and scrolls on row 25.
void WriteChar(std::uint8_t byte);
void WriteText(std::string_view text);
// Writes 13, then 10.
void NewLine();
// Waits for a key: its character, or 0 and then, at the next call, its scan code.
std::uint8_t GetKey();
// Pauses; keys typed meanwhile wait for GetKey.
void WaitMs(unsigned ms);
// Shows the model once, then pauses until ClockMs reaches deadline (not at
// all once it has): the time the frame took comes out of the pause.
void ShowUntilMs(std::int64_t deadline);
// Milliseconds on the front-end's monotonic clock (0 before the console starts).
std::int64_t ClockMs();

// The colour hardware: 256 DAC registers of 6-bit red, green, blue.
struct DacEntry {
  std::uint8_t red, green, blue;
  bool operator==(const DacEntry &) const = default;
};
DacEntry ReadDac(int index);
void WriteDac(int index, DacEntry entry);

// Shows the model now. The waits do this themselves; a palette step calls it
// so that every fade level becomes one frame.
void PresentScreen();
