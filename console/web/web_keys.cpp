#include "web_keys.h"

#include <cstdint>

#include "cp437.h"
#include "keys.h"

namespace {

struct Named {
  std::string_view name;
  int key;
};

// KeyboardEvent.key of the keys without a character.
constexpr Named kMoves[] = {
    {"ArrowUp", kUp},     {"ArrowDown", kDown}, {"ArrowLeft", kLeft},   {"ArrowRight", kRight},
    {"Home", kHome},      {"End", kEnd},        {"PageUp", kPgUp},      {"PageDown", kPgDn},
    {"Insert", kIns},     {"Delete", kDel},
};

// The keypad's keys as the PC reads them without NumLock, by KeyboardEvent.code.
constexpr Named kKeypadMoves[] = {
    {"Numpad8", kUp},   {"Numpad2", kDown}, {"Numpad4", kLeft}, {"Numpad6", kRight},   {"Numpad7", kHome},
    {"Numpad1", kEnd},  {"Numpad9", kPgUp}, {"Numpad3", kPgDn}, {"Numpad0", kIns},     {"NumpadDecimal", kDel},
};

int MoveKey(std::string_view key) {
  for (const Named &n : kMoves)
    if (n.name == key) return n.key;
  // F1 to F12
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    int n = 0;
    for (char c : key.substr(1)) {
      if (c < '0' || c > '9') return -1;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 12) return FunctionKey(n);
  }
  return -1;
}

bool IsKeypadNumber(std::string_view code) {
  return code == "NumpadDecimal" || (code.size() == 7 && code.substr(0, 6) == "Numpad" && code[6] >= '0' && code[6] <= '9');
}

int KeypadMove(std::string_view code) {
  for (const Named &n : kKeypadMoves)
    if (n.name == code) return n.key;
  return -1;  // keypad 5 does nothing without NumLock
}

// The one character a key types, or -1 for a named key ("Enter", "Shift").
long SingleCharacter(std::string_view utf8) {
  if (utf8.empty()) return -1;
  const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
  const unsigned char lead = p[0];
  const int more = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
  if (more < 0 || utf8.size() != static_cast<std::size_t>(more) + 1) return -1;
  long c = more == 0 ? lead : lead & (0x3F >> more);
  for (int i = 1; i <= more; ++i) {
    if ((p[i] & 0xC0) != 0x80) return -1;
    c = c << 6 | (p[i] & 0x3F);
  }
  return c;
}

// The control byte Ctrl plus this key gives in a terminal; -1 if none.
// Ctrl+Space and Ctrl+2 (Ctrl+@) give the NUL byte, which the decoder turns
// into 0 and scan code 3.
int ControlByte(long c) {
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 1);
  switch (c) {
    case ' ': case '2': case '@': return 0;
    case '[': return 0x1B;
    case '\\': return 0x1C;
    case ']': return 0x1D;
    case '6': case '^': return 0x1E;
    case '-': case '_': return 0x1F;
    default: return -1;
  }
}

void Push(std::vector<KeyEvent> &keys, int character) {
  keys.push_back(KeyEvent{static_cast<std::uint8_t>(character), 0});
}

}  // namespace

void WebKeyDown(const WebKey &key, std::vector<KeyEvent> &keys) {
  const KeyModifiers mods{key.shift, key.alt, key.ctrl};
  if (IsKeypadNumber(key.code)) {
    // With NumLock the keypad types digits.
    if (!key.num_lock || key.alt || key.ctrl) {
      AppendPcKey(KeypadMove(key.code), mods, keys);
      return;
    }
  } else if (const int move = MoveKey(key.key); move >= 0) {
    AppendPcKey(move, mods, keys);
    return;
  }
  // Ctrl+Break: the terminal's Ctrl-C.
  if ((key.code == "Pause" && key.ctrl) || key.key == "Cancel") {
    Push(keys, 3);
    return;
  }
  int control = -1;  // the plain byte of Enter, Esc, Backspace and Tab
  if (key.key == "Enter") control = key.ctrl && !key.alt ? 10 : 13;
  if (key.key == "Escape") control = 27;
  if (key.key == "Backspace") control = 8;
  if (key.key == "Tab") control = 9;
  if (control >= 0) {
    if (key.alt)
      AppendAltKey(static_cast<std::uint8_t>(control == 10 ? 13 : control), keys);
    else if (control == 9 && key.shift)
      keys.push_back(KeyEvent{0, 0x0F});
    else
      Push(keys, control);
    return;
  }
  const long c = SingleCharacter(key.key);
  if (c < 0x20 || c == 0x7F) return;  // a modifier, a dead key, or one the PC has not
  if (key.alt) {
    if (c < 0x7F) AppendAltKey(static_cast<std::uint8_t>(c), keys);
    return;
  }
  if (key.ctrl) {
    const int byte = ControlByte(c);
    if (byte == 0)
      keys.push_back(KeyEvent{0, 3});
    else if (byte > 0)
      Push(keys, byte);
    return;
  }
  if (c < 0x7F) {
    Push(keys, static_cast<int>(c));
    return;
  }
  // As in the terminal: only the upper half of the code page, whose glyphs
  // stand for no control key.
  const int byte = UnicodeToCp437(static_cast<char32_t>(c));
  if (byte >= 0x80) Push(keys, byte);
}

bool BrowserKeepsKey(const WebKey &key) {
  if (key.key == "F5" || key.key == "F11" || key.key == "F12") return true;
  if (key.ctrl && !key.alt) {
    const long c = SingleCharacter(key.key);
    // Close, new window, new tab, reload, reopen a closed tab.
    if (c == 'w' || c == 'W' || c == 'n' || c == 'N' || c == 't' || c == 'T' || c == 'r' || c == 'R') return true;
    if (key.key == "Tab" || key.key == "PageUp" || key.key == "PageDown") return true;
  }
  return false;
}
