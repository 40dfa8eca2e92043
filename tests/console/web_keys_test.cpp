// The page's keys against the window's and the terminal's: one key as a
// browser reports it (KeyboardEvent.code, .key and the modifiers), as SDL
// reports it on an X11 desktop (the key event, and the text event after it
// for a key that types), and the bytes xterm sends for it. All three give
// the same PC key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keys.h"
#include "web_keys.h"
#include "window_keys.h"

namespace {

// Turns a key list into text, so that one comparison checks count, order and both numbers, and a
// failure prints them. {'a', 0} gives "{97,0}" and Up, {0, 0x48}, gives "{0,72}", in decimal. No
// keys give empty text, which is how a row says that nothing is typed.
std::string Show(const std::vector<KeyEvent> &keys) {
  std::string text;
  for (KeyEvent k : keys) text += "{" + std::to_string(k.character) + "," + std::to_string(k.scan) + "}";
  return text;
}

// The modifiers as a browser reports them. The constants below fill the flags by position, and
// flags left out stay false, so a new flag belongs at the end: put in the middle, it would
// silently shift the meaning of the later ones.
struct Mods {
  bool shift = false, ctrl = false, alt = false, num_lock = false;
};
constexpr Mods kNone{}, kShift{true}, kCtrl{false, true}, kAlt{false, false, true}, kNumLock{false, false, false, true};
constexpr Mods kAltShift{true, false, true};

// One key in its three forms and the single result they must share. Rows are filled by position,
// so the order of the fields here is the order of the columns in the table.
struct KeyCase {
  const char *name;
  // Names the physical key whatever the layout types: the row with a Cyrillic letter still has
  // KeyA here.
  const char *code;  // KeyboardEvent.code
  // Either the typed character in UTF-8 or a name such as "Enter". Space is the character " ", not
  // a name.
  const char *key;   // KeyboardEvent.key
  // Not always the same as mod below: for AltGr the browser row has no modifier, while SDL's has
  // KMOD_RALT and KMOD_MODE.
  Mods mods;
  SDL_Keycode sym;
  SDL_Scancode scancode;
  // SDL tells left from right. The rows use both Ctrl keys and both Shift keys, so the side must
  // not matter for them.
  Uint16 mod;
  // Null means that no text event follows. Some Ctrl and Alt rows do have text, which must not add
  // a second key: Ctrl+a comes with "a" and still gives only {1,0}.
  const char *text;      // SDL's text event, if the key types
  // A std::string because Ctrl+Space sends one zero byte, which a C string would take for its end.
  std::string terminal;  // what xterm sends
  // Each key has either a character or a scan code, with 0 in the other place. The order matters:
  // {3,0} is Ctrl+C, but {0,3} is Ctrl+Space. An empty list means that none of the three sources
  // may give a key.
  std::vector<KeyEvent> expected;
};

const std::vector<KeyCase> &KeyCases() {
  using namespace std::string_literals;
  // Built at the first call and kept, so the returned reference stays valid. Literals such as
  // "\x1b" "a" are split on purpose: a hex escape takes in each hex digit that follows, so "\x1ba"
  // would be one oversized escape and not Esc and a letter. "\x1bX" needs no split, as X is no hex
  // digit.
  static const std::vector<KeyCase> cases = {
      {"letter", "KeyA", "a", kNone, SDLK_a, SDL_SCANCODE_A, KMOD_NONE, "a", "a", {{'a', 0}}},
      {"shifted letter", "KeyA", "A", kShift, SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, "A", "A", {{'A', 0}}},
      {"digit", "Digit7", "7", kNone, SDLK_7, SDL_SCANCODE_7, KMOD_NONE, "7", "7", {{'7', 0}}},
      {"space", "Space", " ", kNone, SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, " ", " ", {{' ', 0}}},
      {"Enter", "Enter", "Enter", kNone, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, nullptr, "\r", {{13, 0}}},
      {"keypad Enter", "NumpadEnter", "Enter", kNumLock, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NUM, nullptr, "\r",
       {{13, 0}}},
      {"Ctrl+Enter", "Enter", "Enter", kCtrl, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LCTRL, nullptr, "\n", {{10, 0}}},
      {"Esc", "Escape", "Escape", kNone, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, nullptr, "\x1b", {{27, 0}}},
      {"Backspace", "Backspace", "Backspace", kNone, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, nullptr, "\x7f",
       {{8, 0}}},
      {"Tab", "Tab", "Tab", kNone, SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, nullptr, "\t", {{9, 0}}},
      {"Shift+Tab", "Tab", "Tab", kShift, SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT, nullptr, "\x1b[Z", {{0, 0x0F}}},
      {"Up", "ArrowUp", "ArrowUp", kNone, SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, nullptr, "\x1b[A", {{0, 0x48}}},
      {"Down", "ArrowDown", "ArrowDown", kNone, SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE, nullptr, "\x1b[B", {{0, 0x50}}},
      {"Left", "ArrowLeft", "ArrowLeft", kNone, SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, nullptr, "\x1b[D", {{0, 0x4B}}},
      {"Right", "ArrowRight", "ArrowRight", kNone, SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, nullptr, "\x1b[C",
       {{0, 0x4D}}},
      {"Home", "Home", "Home", kNone, SDLK_HOME, SDL_SCANCODE_HOME, KMOD_NONE, nullptr, "\x1b[H", {{0, 0x47}}},
      {"End", "End", "End", kNone, SDLK_END, SDL_SCANCODE_END, KMOD_NONE, nullptr, "\x1b[F", {{0, 0x4F}}},
      {"PgUp", "PageUp", "PageUp", kNone, SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_NONE, nullptr, "\x1b[5~", {{0, 0x49}}},
      {"PgDn", "PageDown", "PageDown", kNone, SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, nullptr, "\x1b[6~",
       {{0, 0x51}}},
      {"Ins", "Insert", "Insert", kNone, SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_NONE, nullptr, "\x1b[2~", {{0, 0x52}}},
      {"Del", "Delete", "Delete", kNone, SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, nullptr, "\x1b[3~", {{0, 0x53}}},
      {"Shift+Home", "Home", "Home", kShift, SDLK_HOME, SDL_SCANCODE_HOME, KMOD_RSHIFT, nullptr, "\x1b[1;2H",
       {{0, 0x47}}},
      {"Ctrl+Up", "ArrowUp", "ArrowUp", kCtrl, SDLK_UP, SDL_SCANCODE_UP, KMOD_LCTRL, nullptr, "\x1b[1;5A", {{0, 0x8D}}},
      {"Ctrl+PgDn", "PageDown", "PageDown", kCtrl, SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_RCTRL, nullptr,
       "\x1b[6;5~", {{0, 0x76}}},
      {"Alt+Down", "ArrowDown", "ArrowDown", kAlt, SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_LALT, nullptr, "\x1b[1;3B",
       {{0, 0xA0}}},
      {"F1", "F1", "F1", kNone, SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, nullptr, "\x1bOP", {{0, 0x3B}}},
      {"F10", "F10", "F10", kNone, SDLK_F10, SDL_SCANCODE_F10, KMOD_NONE, nullptr, "\x1b[21~", {{0, 0x44}}},
      {"F12", "F12", "F12", kNone, SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, nullptr, "\x1b[24~", {{0, 0x86}}},
      {"Shift+F1", "F1", "F1", kShift, SDLK_F1, SDL_SCANCODE_F1, KMOD_LSHIFT, nullptr, "\x1b[1;2P", {{0, 0x54}}},
      {"Ctrl+F5", "F5", "F5", kCtrl, SDLK_F5, SDL_SCANCODE_F5, KMOD_LCTRL, nullptr, "\x1b[15;5~", {{0, 0x62}}},
      {"Alt+F10", "F10", "F10", kAlt, SDLK_F10, SDL_SCANCODE_F10, KMOD_LALT, nullptr, "\x1b[21;3~", {{0, 0x71}}},
      // Alt plus a character key: a browser reports the character as typed.
      {"Alt+a", "KeyA", "a", kAlt, SDLK_a, SDL_SCANCODE_A, KMOD_LALT, "a", "\x1b" "a", {{0, 0x1E}}},
      {"Alt+Shift+X", "KeyX", "X", kAltShift, SDLK_x, SDL_SCANCODE_X, KMOD_LALT | KMOD_LSHIFT, "X", "\x1bX",
       {{0, 0x2D}}},
      {"Alt+1", "Digit1", "1", kAlt, SDLK_1, SDL_SCANCODE_1, KMOD_LALT, "1", "\x1b" "1", {{0, 0x78}}},
      {"Alt+Backspace", "Backspace", "Backspace", kAlt, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_LALT, nullptr,
       "\x1b\x7f", {{0, 0x0E}}},
      {"Alt+Esc", "Escape", "Escape", kAlt, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_LALT, nullptr, "\x1b\x1b",
       {{0, 0x01}}},
      {"Alt+Space", "Space", " ", kAlt, SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_LALT, " ", "\x1b ", {{' ', 0}}},
      {"Alt plus a letter no code page holds", "KeyA", "\xd1\x84", kAlt, 0x0444, SDL_SCANCODE_A, KMOD_LALT,
       "\xd1\x84", "\x1b\xd1\x84", {}},
      // AltGr: a browser on Linux reports neither Alt nor Ctrl, only the character.
      {"AltGr types its character", "KeyQ", "@", kNone, SDLK_q, SDL_SCANCODE_Q, KMOD_RALT | KMOD_MODE, "@", "@",
       {{'@', 0}}},
      {"Ctrl+a", "KeyA", "a", kCtrl, SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, "a", "\x01", {{1, 0}}},
      {"Ctrl+Shift+a", "KeyA", "A", Mods{true, true}, SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL | KMOD_LSHIFT, "A", "\x01",
       {{1, 0}}},
      {"Ctrl+z", "KeyZ", "z", kCtrl, SDLK_z, SDL_SCANCODE_Z, KMOD_RCTRL, nullptr, "\x1a", {{26, 0}}},
      {"Ctrl+Space", "Space", " ", kCtrl, SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_LCTRL, " ", "\0"s, {{0, 3}}},
      {"Ctrl+[", "BracketLeft", "[", kCtrl, SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL, nullptr, "\x1b",
       {{27, 0}}},
      {"Ctrl+C", "KeyC", "c", kCtrl, SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, nullptr, "\x03", {{3, 0}}},
      {"Ctrl+Break", "Pause", "Cancel", kCtrl, SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_LCTRL, nullptr, "\x03", {{3, 0}}},
      // The keypad: digits with NumLock, the PC's moves without.
      {"keypad 8 with NumLock", "Numpad8", "8", kNumLock, SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM, "8", "8", {{'8', 0}}},
      {"keypad point with NumLock", "NumpadDecimal", ".", kNumLock, SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NUM,
       ".", ".", {{'.', 0}}},
      {"keypad 8", "Numpad8", "ArrowUp", kNone, SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NONE, nullptr, "\x1b[A",
       {{0, 0x48}}},
      {"keypad 3", "Numpad3", "PageDown", kNone, SDLK_KP_3, SDL_SCANCODE_KP_3, KMOD_NONE, nullptr, "\x1b[6~",
       {{0, 0x51}}},
      {"keypad 0", "Numpad0", "Insert", kNone, SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_NONE, nullptr, "\x1b[2~", {{0, 0x52}}},
      {"keypad point", "NumpadDecimal", "Delete", kNone, SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NONE, nullptr,
       "\x1b[3~", {{0, 0x53}}},
      {"keypad 5", "Numpad5", "Clear", kNone, SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NONE, nullptr, "\x1b[E", {}},
      {"keypad plus", "NumpadAdd", "+", kNumLock, SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, KMOD_NUM, "+", "+", {{'+', 0}}},
      // Text beyond ASCII: the byte of code page 437, if it has the character.
      {"e acute", "KeyE", "\xc3\xa9", kNone, SDLK_e, SDL_SCANCODE_E, KMOD_NONE, "\xc3\xa9", "\xc3\xa9", {{0x82, 0}}},
      {"one half", "Digit5", "\xc2\xbd", kNone, SDLK_5, SDL_SCANCODE_5, KMOD_NONE, "\xc2\xbd", "\xc2\xbd", {{0xAB, 0}}},
      {"euro sign, not in the code page", "KeyE", "\xe2\x82\xac", kNone, SDLK_e, SDL_SCANCODE_E, KMOD_RALT | KMOD_MODE,
       "\xe2\x82\xac", "\xe2\x82\xac", {}},
      {"a glyph of a control byte is no key", "KeyA", "\xe2\x86\x90", kNone, SDLK_a, SDL_SCANCODE_A, KMOD_NONE,
       "\xe2\x86\x90", "\xe2\x86\x90", {}},
      {"shift alone", "ShiftLeft", "Shift", kShift, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, nullptr, "", {}},
  };
  return cases;
}

// Runs each row through the three converters separately and holds each result against the row's
// expected keys, not against one another, so a failure shows which source is wrong. EXPECT lets
// the remaining rows run after a failure.
TEST(WebKeys, EveryKeyGivesWhatTheWindowAndTheTerminalGive) {
  for (const KeyCase &c : KeyCases()) {
    std::vector<KeyEvent> web;
    // The page needs one call only, since a browser reports the character and the modifiers
    // together in one event.
    WebKeyDown(WebKey{c.code, c.key, c.mods.shift, c.mods.ctrl, c.mods.alt, c.mods.num_lock}, web);

    // A new object for each row, so that nothing one key leaves behind can change the next.
    WindowKeys window_keys;
    std::vector<KeyEvent> window;
    SDL_Keysym keysym{};
    keysym.sym = c.sym;
    keysym.scancode = c.scancode;
    keysym.mod = c.mod;
    // The key event goes first and the text second, as SDL delivers them, both into the same list.
    // A letter must give one key from the pair, and Alt+a must give its scan code and ignore the
    // "a" that follows.
    window_keys.KeyDown(keysym, window);
    if (c.text) window_keys.Text(c.text, window);

    KeyDecoder decoder;
    std::vector<KeyEvent> terminal;
    // A lone Esc byte is also the start of sequences such as "\x1b[A", so the bytes alone cannot
    // settle it. TimeOut stands for the silence after them, and without it the Esc row could not
    // be told from an unfinished sequence.
    decoder.Feed(c.terminal, terminal);
    decoder.TimeOut(terminal);

    EXPECT_EQ(Show(web), Show(c.expected)) << c.name << ": the page";
    EXPECT_EQ(Show(window), Show(c.expected)) << c.name << ": the window";
    EXPECT_EQ(Show(terminal), Show(c.expected)) << c.name << ": the terminal";
  }
}

// A key whose text is cut short or not one character types nothing.
TEST(WebKeys, NamesAndBrokenTextTypeNothing) {
  // "\xc3" is a lead byte without its second byte, "\xe2\x82" is the euro sign without its third,
  // and "\x80" is a continuation byte with no lead. "ab" is well formed but is two characters, so
  // it counts as a name.
  for (const char *key : {"Dead", "Unidentified", "\xc3", "\xe2\x82", "ab", "", "\x80"}) {
    std::vector<KeyEvent> keys;
    // The code is that of a letter key throughout, so this also checks that no letter is made up
    // from the code when the text is unusable.
    WebKeyDown(WebKey{"KeyQ", key}, keys);
    EXPECT_EQ(Show(keys), "") << key;
  }
}

}  // namespace
