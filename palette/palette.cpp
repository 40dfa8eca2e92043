#include "palette.h"

namespace {

std::array<DacEntry, 64> snapshot{};

void ReadDacEntry(int index, std::uint8_t &red, std::uint8_t &green, std::uint8_t &blue) {
  DacEntry e = ReadDac(index);
  red = e.red;
  green = e.green;
  blue = e.blue;
}

void WriteDacEntry(int index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  WriteDac(index, DacEntry{red, green, blue});
}

void WriteFadeLevel(std::uint8_t level);

std::uint8_t Scaled(std::uint8_t level, std::uint8_t component) {
  // The product fits 16 bits (63 * 63); the low byte of the quotient goes out.
  return static_cast<std::uint8_t>(static_cast<std::uint16_t>(level * component) / 63);
}

// Step k is shown once and its pause ends pause * (k + 1) ms after the fade
// began, so the time a step takes to be drawn comes out of its pause instead
// of adding to it: 64 steps of pause 10 take 640 ms however slow the
// terminal is, as long as a frame takes less than the pause.
void Fade(int first_level, int direction, std::uint8_t pause) {
  const std::int64_t start = ClockMs();
  for (int step = 0; step < 64; ++step) {
    WriteFadeLevel(static_cast<std::uint8_t>(first_level + direction * step));
    ShowUntilMs(start + std::int64_t{pause} * (step + 1));
  }
}

}  // namespace

const std::array<DacEntry, 64> &PaletteSnapshot() { return snapshot; }

void SavePalette() {
  for (int n = 0; n < 64; ++n) ReadDacEntry(n, snapshot[n].red, snapshot[n].green, snapshot[n].blue);
}

namespace {

void WriteFadeLevel(std::uint8_t level) {
  for (int n = 0; n < 64; ++n) {
    const DacEntry &e = snapshot[n];
    WriteDacEntry(n, Scaled(level, e.red), Scaled(level, e.green), Scaled(level, e.blue));
  }
}

}  // namespace

void SetFadeLevel(std::uint8_t level) {
  WriteFadeLevel(level);
  PresentScreen();
}

void FadeOut(std::uint8_t pause) { Fade(63, -1, pause); }

void FadeIn(std::uint8_t pause) { Fade(0, +1, pause); }
