#include "window_keys.h"

#include <optional>
#include <string_view>

#include "cp437.h"
#include "pc_keys.h"
#include "utf8.h"

namespace {

// Left Alt is Alt; right Alt is Alt too unless the layout makes it AltGr,
// which types characters.
bool AltHeld(Uint16 mod) { return (mod & KMOD_LALT) || ((mod & KMOD_RALT) && !(mod & KMOD_MODE)); }

// The key of a keypad digit or point as the PC reads it without NumLock.
std::optional<PcKey> KeypadMove(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_KP_8: return PcKey::kUp;
    case SDL_SCANCODE_KP_2: return PcKey::kDown;
    case SDL_SCANCODE_KP_4: return PcKey::kLeft;
    case SDL_SCANCODE_KP_6: return PcKey::kRight;
    case SDL_SCANCODE_KP_7: return PcKey::kHome;
    case SDL_SCANCODE_KP_1: return PcKey::kEnd;
    case SDL_SCANCODE_KP_9: return PcKey::kPgUp;
    case SDL_SCANCODE_KP_3: return PcKey::kPgDn;
    case SDL_SCANCODE_KP_0: return PcKey::kIns;
    case SDL_SCANCODE_KP_PERIOD: return PcKey::kDel;
    default: return std::nullopt;  // keypad 5 does nothing without NumLock
  }
}

bool IsKeypadNumber(SDL_Scancode scancode) {
  return (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_0) || scancode == SDL_SCANCODE_KP_PERIOD;
}

std::optional<PcKey> MoveKey(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_UP: return PcKey::kUp;
    case SDLK_DOWN: return PcKey::kDown;
    case SDLK_LEFT: return PcKey::kLeft;
    case SDLK_RIGHT: return PcKey::kRight;
    case SDLK_HOME: return PcKey::kHome;
    case SDLK_END: return PcKey::kEnd;
    case SDLK_PAGEUP: return PcKey::kPgUp;
    case SDLK_PAGEDOWN: return PcKey::kPgDn;
    case SDLK_INSERT: return PcKey::kIns;
    case SDLK_DELETE: return PcKey::kDel;
    default: break;
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return FunctionKey(static_cast<int>(sym - SDLK_F1) + 1);
  return std::nullopt;
}

// The unshifted ASCII character of a key in the keyboard's layout; 0 for a
// key without one (a letter of a layout without Latin letters: with Alt, a
// terminal sends it as Esc and a character the decoder drops).
std::uint8_t BaseCharacter(const SDL_Keysym &key) {
  return key.sym >= 0x20 && key.sym < 0x7F ? static_cast<std::uint8_t>(key.sym) : 0;
}

// The control byte Ctrl plus this key gives in a terminal; -1 if none.
// Ctrl+Space and Ctrl+2 (Ctrl+@) give the NUL byte, which the decoder turns
// into 0 and scan code 3.
int ControlByte(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 1;
  switch (c) {
    case ' ': case '2': return 0;
    case '[': return 0x1B;
    case '\\': return 0x1C;
    case ']': return 0x1D;
    case '6': return 0x1E;
    case '-': return 0x1F;
    default: return -1;
  }
}

}  // namespace

bool IsFullScreenKey(const SDL_Keysym &key) {
  return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && AltHeld(key.mod);
}

void WindowKeys::KeyDown(const SDL_Keysym &key, std::vector<KeyEvent> &keys) {
  const KeyModifiers mods{(key.mod & KMOD_SHIFT) != 0, AltHeld(key.mod), (key.mod & KMOD_CTRL) != 0};
  swallow_text_ = true;

  if (IsKeypadNumber(key.scancode)) {
    // With NumLock the keypad types digits, which come as text.
    if ((key.mod & KMOD_NUM) && !mods.alt && !mods.ctrl) {
      swallow_text_ = false;
      return;
    }
    if (const std::optional<PcKey> move = KeypadMove(key.scancode)) AppendPcKey(*move, mods, keys);
    return;
  }
  if (const std::optional<PcKey> move = MoveKey(key.sym)) {
    AppendPcKey(*move, mods, keys);
    return;
  }
  switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if (mods.alt)
        AppendAltKey(13, keys);
      else
        keys.push_back(KeyEvent{static_cast<std::uint8_t>(mods.ctrl ? 10 : 13), 0});
      return;
    case SDLK_ESCAPE:
      if (mods.alt)
        AppendAltKey(27, keys);
      else
        keys.push_back(KeyEvent{27, 0});
      return;
    case SDLK_BACKSPACE:
      if (mods.alt)
        AppendAltKey(8, keys);
      else
        keys.push_back(KeyEvent{8, 0});
      return;
    case SDLK_TAB:
      if (mods.alt)
        AppendAltKey(9, keys);
      else if (mods.shift)
        keys.push_back(KeyEvent{0, 0x0F});
      else
        keys.push_back(KeyEvent{9, 0});
      return;
    default: break;
  }
  // Ctrl+Break: the terminal's Ctrl-C.
  if ((key.scancode == SDL_SCANCODE_PAUSE && mods.ctrl) || key.sym == SDLK_CANCEL) {
    keys.push_back(KeyEvent{3, 0});
    return;
  }
  const std::uint8_t base = BaseCharacter(key);
  if (mods.alt) {
    if (base != 0) AppendAltKey(base, keys);
    return;
  }
  if (mods.ctrl) {
    const int control = ControlByte(base);
    if (control == 0)
      keys.push_back(KeyEvent{0, 3});
    else if (control > 0)
      keys.push_back(KeyEvent{static_cast<std::uint8_t>(control), 0});
    return;
  }
  swallow_text_ = false;  // a character key, or one that does nothing
}

void WindowKeys::Text(const char *utf8, std::vector<KeyEvent> &keys) {
  if (swallow_text_) {
    swallow_text_ = false;
    return;
  }
  const std::string_view text(utf8);
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char d = DecodeUtf8(text, i);
    i += static_cast<std::size_t>(d.length);
    if (!d.valid) continue;  // a malformed byte: skipped, the next read afresh
    const char32_t c = d.character;
    if (c >= 0x20 && c < 0x7F) {
      keys.push_back(KeyEvent{static_cast<std::uint8_t>(c), 0});
    } else if (c >= 0x80) {
      // As in the terminal: only the upper half of the code page, whose
      // glyphs stand for no control key.
      const int byte = UnicodeToCp437(c);
      if (byte >= 0x80) keys.push_back(KeyEvent{static_cast<std::uint8_t>(byte), 0});
    }
  }
}
