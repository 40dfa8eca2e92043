#include "web_keys.h"

#include <cstdint>
#include <optional>

#include "pc_keys.h"
#include "utf8.h"

namespace {

template <typename Value>
struct Named {
  std::string_view name;
  Value value;
};

// KeyboardEvent.key of the keys without a character.
constexpr Named<PcKey> kMoves[] = {
    {"ArrowUp", PcKey::kUp}, {"ArrowDown", PcKey::kDown}, {"ArrowLeft", PcKey::kLeft}, {"ArrowRight", PcKey::kRight},
    {"Home", PcKey::kHome},  {"End", PcKey::kEnd},        {"PageUp", PcKey::kPgUp},    {"PageDown", PcKey::kPgDn},
    {"Insert", PcKey::kIns}, {"Delete", PcKey::kDel},
};

// The keypad's keys as the PC reads them without NumLock, by KeyboardEvent.code
// (keypad 5 does nothing then).
constexpr Named<PcKey> kKeypadMoves[] = {
    {"Numpad8", PcKey::kUp},   {"Numpad2", PcKey::kDown}, {"Numpad4", PcKey::kLeft},
    {"Numpad6", PcKey::kRight}, {"Numpad7", PcKey::kHome}, {"Numpad1", PcKey::kEnd},
    {"Numpad9", PcKey::kPgUp}, {"Numpad3", PcKey::kPgDn}, {"Numpad0", PcKey::kIns},
    {"NumpadDecimal", PcKey::kDel},
};

constexpr Named<EditingKey> kEditing[] = {
    {"Enter", EditingKey::kEnter}, {"Escape", EditingKey::kEscape},
    {"Backspace", EditingKey::kBackspace}, {"Tab", EditingKey::kTab},
};

template <typename Value, std::size_t n>
std::optional<Value> Find(const Named<Value> (&table)[n], std::string_view name) {
  for (const Named<Value> &row : table)
    if (row.name == name) return row.value;
  return std::nullopt;
}

std::optional<PcKey> MoveKey(std::string_view key) {
  if (const auto move = Find(kMoves, key)) return move;
  // F1 to F12
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    int n = 0;
    for (char c : key.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 12) return FunctionKey(n);
  }
  return std::nullopt;
}

bool IsKeypadNumber(std::string_view code) {
  return code == "NumpadDecimal" || (code.size() == 7 && code.substr(0, 6) == "Numpad" && code[6] >= '0' && code[6] <= '9');
}

// The one character a key types; nullopt for a named key ("Enter", "Shift",
// "Dead") and for anything but one well-formed character.
std::optional<char32_t> SingleCharacter(std::string_view utf8) {
  if (utf8.empty()) return std::nullopt;
  const Utf8Char d = DecodeUtf8(utf8, 0);
  if (!d.valid || static_cast<std::size_t>(d.length) != utf8.size()) return std::nullopt;
  return d.character;
}

}  // namespace

void WebKeyDown(const WebKey &key, std::vector<KeyEvent> &keys) {
  const KeyModifiers mods{key.shift, key.alt, key.ctrl};
  if (IsKeypadNumber(key.code)) {
    // With NumLock the keypad types digits, which come as its key's text.
    if (!key.num_lock || key.alt || key.ctrl) {
      if (const auto move = Find(kKeypadMoves, key.code)) AppendPcKey(*move, mods, keys);
      return;
    }
  } else if (const auto move = MoveKey(key.key)) {
    AppendPcKey(*move, mods, keys);
    return;
  }
  if (const auto editing = Find(kEditing, key.key)) {
    AppendEditingKey(*editing, mods, keys);
    return;
  }
  // Ctrl+Break: the terminal's Ctrl-C.
  if ((key.code == "Pause" && key.ctrl) || key.key == "Cancel") {
    keys.push_back(KeyEvent{3, 0});
    return;
  }
  const std::optional<char32_t> c = SingleCharacter(key.key);
  if (!c) return;
  // With Alt or Ctrl, a browser reports the character as typed (shifted);
  // the PC tables take a shifted symbol as its key.
  const std::uint8_t ascii = *c >= 0x20 && *c < 0x7F ? static_cast<std::uint8_t>(*c) : 0;
  if (key.alt) {
    if (ascii != 0) AppendAltKey(ascii, keys);
    return;
  }
  if (key.ctrl) {
    AppendControlKey(ascii, keys);
    return;
  }
  AppendTypedCharacter(*c, keys);
}
