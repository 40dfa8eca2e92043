// What the VGA shows for a DAC entry, worked out apart from the code under
// test: each 6-bit level's share of full brightness, to the nearest of 256.
// Every front-end's colours are checked against it.
#pragma once

#include <cmath>
#include <cstdint>

#include "frontend.h"

inline Rgb VgaRgb(DacEntry e) {
  auto level = [](std::uint8_t v) { return static_cast<Rgb>(std::lround(v * 255.0 / 63.0)); };
  return level(e.red) << 16 | level(e.green) << 8 | level(e.blue);
}

// An entry whose three channels take level v in three different places, so
// that 64 of them give every level on every channel.
inline DacEntry DacProbe(int v) {
  return DacEntry{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(63 - v),
                  static_cast<std::uint8_t>((v + 32) % 64)};
}
constexpr int kDacLevels = 64;
