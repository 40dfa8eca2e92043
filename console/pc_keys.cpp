#include "pc_keys.h"

#include <array>
#include <cstddef>

namespace {

constexpr std::uint8_t kEsc = 0x1B;

// Scan codes of a key alone, with Shift, with Ctrl and with Alt; 0 where the
// PC keyboard has none.
struct ScanCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr std::array<ScanCodes, static_cast<std::size_t>(PcKey::kF1) + 12> kScans = {{
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x49, 0x49, 0x84, 0x99},  // PgUp
    {0x51, 0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x53, 0x93, 0xA3},  // Del
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A}, {0x3E, 0x57, 0x61, 0x6B},
    {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D}, {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F},
    {0x43, 0x5C, 0x66, 0x70}, {0x44, 0x5D, 0x67, 0x71},  // F1-F10
    {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},  // F11, F12
}};

// Scan codes of the letter keys, A to Z.
constexpr std::uint8_t kLetterScans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                           0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                           0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The scan code that Alt plus this key gives, 0 if none. A shifted symbol
// counts as its key: Alt+Shift+1 is Alt+1, as on the PC.
std::uint8_t AltScan(std::uint8_t byte) {
  if (byte >= 'a' && byte <= 'z') return kLetterScans[byte - 'a'];
  if (byte >= 'A' && byte <= 'Z') return kLetterScans[byte - 'A'];
  if (byte >= '1' && byte <= '9') return static_cast<std::uint8_t>(0x78 + byte - '1');
  switch (byte) {
    case '0': case ')': return 0x81;
    case '!': return 0x78;
    case '@': return 0x79;
    case '#': return 0x7A;
    case '$': return 0x7B;
    case '%': return 0x7C;
    case '^': return 0x7D;
    case '&': return 0x7E;
    case '*': return 0x7F;
    case '(': return 0x80;
    case '-': case '_': return 0x82;
    case '=': case '+': return 0x83;
    case '[': case '{': return 0x1A;
    case ']': case '}': return 0x1B;
    case ';': case ':': return 0x27;
    case '\'': case '"': return 0x28;
    case '`': case '~': return 0x29;
    case '\\': case '|': return 0x2B;
    case ',': case '<': return 0x33;
    case '.': case '>': return 0x34;
    case '/': case '?': return 0x35;
    case 0x7F: case 0x08: return 0x0E;  // Alt+Backspace
    case 0x0D: return 0x1C;             // Alt+Enter
    case 0x09: return 0xA5;             // Alt+Tab
    case kEsc: return 0x01;             // Alt+Esc
    default: return 0;
  }
}

}  // namespace

// The PC keyboard reports one modifier per key: Alt over Ctrl over Shift.
void AppendPcKey(PcKey key, KeyModifiers mods, std::vector<KeyEvent> &keys) {
  const auto index = static_cast<std::size_t>(key);
  if (index >= kScans.size()) return;
  const ScanCodes &s = kScans[index];
  const std::uint8_t scan = mods.alt ? s.alt : mods.ctrl ? s.ctrl : mods.shift ? s.shift : s.plain;
  if (scan != 0) keys.push_back(KeyEvent{0, scan});
}

void AppendAltKey(std::uint8_t character, std::vector<KeyEvent> &keys) {
  if (character == ' ') {
    keys.push_back(KeyEvent{' ', 0});  // Alt+Space gives its character
    return;
  }
  if (std::uint8_t scan = AltScan(character)) keys.push_back(KeyEvent{0, scan});
}
