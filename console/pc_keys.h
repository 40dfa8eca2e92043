// The PC's keys as every front-end gives them: a character, or 0 and a BIOS
// scan code. The terminal's decoder and the window's keys both name their
// keys with these, so that every front-end gives the same scan codes.
#pragma once

#include <cstdint>
#include <vector>

#include "frontend.h"

// The PC keys that have no character.
enum class PcKey { kUp, kDown, kRight, kLeft, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kF1 };
// F1-F12.
constexpr PcKey FunctionKey(int n) { return static_cast<PcKey>(static_cast<int>(PcKey::kF1) + n - 1); }

// The modifiers the PC tells apart.
struct KeyModifiers {
  bool shift = false, alt = false, ctrl = false;
};

// Appends 0 and the scan code of the key with the one modifier the PC
// reports (Alt over Ctrl over Shift); nothing where the PC has no such key.
void AppendPcKey(PcKey key, KeyModifiers mods, std::vector<KeyEvent> &keys);
// Appends what Alt plus the key of this character gives (a shifted symbol
// counts as its key); nothing for a key without an Alt scan code.
void AppendAltKey(std::uint8_t character, std::vector<KeyEvent> &keys);
