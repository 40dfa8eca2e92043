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

std::uint8_t Scaled(std::uint8_t level, std::uint8_t component) {
  // The product fits 16 bits (63 * 63); the low byte of the quotient goes out.
  return static_cast<std::uint8_t>(static_cast<std::uint16_t>(level * component) / 63);
}

}  // namespace

const std::array<DacEntry, 64> &PaletteSnapshot() { return snapshot; }

void SavePalette() {
  for (int n = 0; n < 64; ++n) ReadDacEntry(n, snapshot[n].red, snapshot[n].green, snapshot[n].blue);
}

void SetFadeLevel(std::uint8_t level) {
  for (int n = 0; n < 64; ++n) {
    const DacEntry &e = snapshot[n];
    WriteDacEntry(n, Scaled(level, e.red), Scaled(level, e.green), Scaled(level, e.blue));
  }
  PresentScreen();
}

void FadeOut(std::uint8_t pause) {
  for (int level = 63; level >= 0; --level) {
    SetFadeLevel(static_cast<std::uint8_t>(level));
    WaitMs(pause);
  }
}

void FadeIn(std::uint8_t pause) {
  for (int level = 0; level <= 63; ++level) {
    SetFadeLevel(static_cast<std::uint8_t>(level));
    WaitMs(pause);
  }
}
