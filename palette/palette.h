// Palette fades: a snapshot of DAC registers 0-63 and fades that scale it.
// Registers 64-255 are never read or written.
#pragma once

#include <array>
#include <cstdint>

#include "console.h"

// Reads registers 0-63 into the snapshot. Take it only at full brightness.
void SavePalette();
// Writes registers 0-63 as the snapshot scaled to level 0..63
// (component = level * component div 63), and shows the result as one frame.
void SetFadeLevel(std::uint8_t level);
// Levels 63 down to 0, each followed by a pause of pause milliseconds.
void FadeOut(std::uint8_t pause);
// Levels 0 up to 63, each followed by a pause of pause milliseconds.
void FadeIn(std::uint8_t pause);

// The snapshot as it stands, for tests.
const std::array<DacEntry, 64> &PaletteSnapshot();
