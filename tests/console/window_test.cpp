// The window front-end under SDL's offscreen video driver: keys pushed as SDL
// events, the window's pixels read back and compared with the pixel renderer.
#include "window.h"

#include <SDL.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "console.h"
#include "dac_levels.h"
#include "exit_guard.h"
#include "frontend.h"
#include "key_decoder.h"
#include "vga_pixels.h"
#include "web_keys.h"

// A death test's child is judged by its status and its words. LeakSanitizer's
// check at its exit stops every thread to scan them, and with SDL's threads
// still ending after a signal its tracer has crashed under load, ending the
// child with 1; the children leave that check out (the test's own process
// still makes it).
static bool leak_check_at_exit_off = false;
// LeakSanitizer's runtime looks for a function of exactly this name with C linkage and leaves out
// its check when the result is not 0. The flag is read when the check is due, so a child can still
// set it as its first step.
extern "C" int __lsan_is_turned_off() { return leak_check_at_exit_off ? 1 : 0; }

namespace {

// Opens the window the tests draw in, without a display. The variables must be set before
// OpenWindow, because SDL reads them when it starts its video and renderer, and the final 1
// replaces values already in the environment.
Frontend *Open(bool crt_aspect = false) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  Frontend *window = OpenWindow(WindowOptions{"tavrin test", crt_aspect});
  // ADD_FAILURE records the failure but does not stop the test, so null still reaches the caller,
  // and a test has to check it before using the window.
  if (!window) ADD_FAILURE() << "no window under the offscreen driver";
  return window;
}

// Queues a key press, followed by its text event if it types. Nothing is handled yet: the window
// sees the events when the test next reads keys. No release of the key is pushed.
void PushKey(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod, const char *text = nullptr) {
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.state = SDL_PRESSED;
  down.key.keysym.sym = sym;
  down.key.keysym.scancode = scancode;
  down.key.keysym.mod = mod;
  // SDL_PushEvent copies the event into the queue, so a local variable is enough.
  SDL_PushEvent(&down);
  if (text) {
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    // Copies at most one byte less than the field holds. The event was zeroed, so the last byte
    // stays 0 and ends the text even if it had to be cut.
    std::strncpy(typed.text.text, text, sizeof typed.text.text - 1);
    SDL_PushEvent(&typed);
  }
}

// Handles what is queued and returns without waiting. Tests also call it just for that effect, for
// instance to let the window act on a reset event before its pixels are read.
std::vector<KeyEvent> KeysNow(Frontend *window) {
  std::vector<KeyEvent> keys;
  window->ReadKeys(0, keys);
  return keys;
}

// Keys as text for comparing and for failure messages: h followed by Down gives "{104,0}{0,80}",
// with scan codes in decimal, and no keys give empty text.
std::string Show(const std::vector<KeyEvent> &keys) {
  std::string text;
  for (KeyEvent k : keys) text += "{" + std::to_string(k.character) + "," + std::to_string(k.scan) + "}";
  return text;
}

// One key as an X11 desktop delivers it (the key event, and for keys that
// type a character the text event after it), the bytes xterm sends for the
// same key, and the PC key both must give.
struct KeyCase {
  const char *name;
  SDL_Keycode sym;
  SDL_Scancode scancode;
  Uint16 mod;
  // Null for a key without a text event. The last rows put malformed UTF-8 here, or a broken
  // character and a good one in the same text.
  const char *text;
  std::string terminal;  // what the terminal's decoder is fed
  // What the terminal, the window and, where the row has a web part, the page must each give. An
  // empty list means no key, not an unchecked row.
  std::vector<KeyEvent> expected;
  // The key as a browser reports it (KeyboardEvent.code, .key and the
  // modifiers: Shift, Ctrl, Alt, NumLock); no code for the rows of malformed
  // text, which a browser's strings cannot hold.
  struct {
    // A null code also marks a row without a browser form. Rows that leave out the whole web part
    // get it from this default, and the page's test skips them.
    const char *code = nullptr, *key = nullptr;
    // Filled by position in the table: {true, false, true} is Shift with Alt, and {false, false,
    // false, true} is NumLock alone.
    struct {
      bool shift = false, ctrl = false, alt = false, num_lock = false;
    } mods;
  } web;
};

const std::vector<KeyCase> &KeyCases() {
  using namespace std::string_literals;
  // Three tests share these rows, so a new key is checked for terminal, page and window at once.
  // The window test sends them in this order through one window, so a row that left something
  // behind, such as text still to be dropped, would show up in the row after it.
  static const std::vector<KeyCase> cases = {
      {"letter", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, "a", "a", {{'a', 0}},
       {"KeyA", "a", {}}},
      {"shifted letter", SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, "A", "A", {{'A', 0}},
       {"KeyA", "A", {true}}},
      {"digit", SDLK_7, SDL_SCANCODE_7, KMOD_NONE, "7", "7", {{'7', 0}},
       {"Digit7", "7", {}}},
      {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, " ", " ", {{' ', 0}},
       {"Space", " ", {}}},
      {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, nullptr, "\r", {{13, 0}},
       {"Enter", "Enter", {}}},
      {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NUM, nullptr, "\r", {{13, 0}},
       {"NumpadEnter", "Enter", {false, false, false, true}}},
      {"Ctrl+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LCTRL, nullptr, "\n", {{10, 0}},
       {"Enter", "Enter", {false, true}}},
      {"Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, nullptr, "\x1b", {{27, 0}},
       {"Escape", "Escape", {}}},
      {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, nullptr, "\x7f", {{8, 0}},
       {"Backspace", "Backspace", {}}},
      {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, nullptr, "\t", {{9, 0}},
       {"Tab", "Tab", {}}},
      {"Shift+Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT, nullptr, "\x1b[Z", {{0, 0x0F}},
       {"Tab", "Tab", {true}}},
      {"Up", SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, nullptr, "\x1b[A", {{0, 0x48}},
       {"ArrowUp", "ArrowUp", {}}},
      {"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE, nullptr, "\x1b[B", {{0, 0x50}},
       {"ArrowDown", "ArrowDown", {}}},
      {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, nullptr, "\x1b[D", {{0, 0x4B}},
       {"ArrowLeft", "ArrowLeft", {}}},
      {"Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, nullptr, "\x1b[C", {{0, 0x4D}},
       {"ArrowRight", "ArrowRight", {}}},
      {"Home", SDLK_HOME, SDL_SCANCODE_HOME, KMOD_NONE, nullptr, "\x1b[H", {{0, 0x47}},
       {"Home", "Home", {}}},
      {"End", SDLK_END, SDL_SCANCODE_END, KMOD_NONE, nullptr, "\x1b[F", {{0, 0x4F}},
       {"End", "End", {}}},
      {"PgUp", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_NONE, nullptr, "\x1b[5~", {{0, 0x49}},
       {"PageUp", "PageUp", {}}},
      {"PgDn", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, nullptr, "\x1b[6~", {{0, 0x51}},
       {"PageDown", "PageDown", {}}},
      {"Ins", SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_NONE, nullptr, "\x1b[2~", {{0, 0x52}},
       {"Insert", "Insert", {}}},
      {"Del", SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, nullptr, "\x1b[3~", {{0, 0x53}},
       {"Delete", "Delete", {}}},
      {"Shift+Home", SDLK_HOME, SDL_SCANCODE_HOME, KMOD_RSHIFT, nullptr, "\x1b[1;2H", {{0, 0x47}},
       {"Home", "Home", {true}}},
      {"Ctrl+Up", SDLK_UP, SDL_SCANCODE_UP, KMOD_LCTRL, nullptr, "\x1b[1;5A", {{0, 0x8D}},
       {"ArrowUp", "ArrowUp", {false, true}}},
      {"Ctrl+PgDn", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_RCTRL, nullptr, "\x1b[6;5~", {{0, 0x76}},
       {"PageDown", "PageDown", {false, true}}},
      {"Alt+Down", SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_LALT, nullptr, "\x1b[1;3B", {{0, 0xA0}},
       {"ArrowDown", "ArrowDown", {false, false, true}}},
      {"F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, nullptr, "\x1bOP", {{0, 0x3B}},
       {"F1", "F1", {}}},
      {"F10", SDLK_F10, SDL_SCANCODE_F10, KMOD_NONE, nullptr, "\x1b[21~", {{0, 0x44}},
       {"F10", "F10", {}}},
      {"F11", SDLK_F11, SDL_SCANCODE_F11, KMOD_NONE, nullptr, "\x1b[23~", {{0, 0x85}},
       {"F11", "F11", {}}},
      {"F12", SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, nullptr, "\x1b[24~", {{0, 0x86}},
       {"F12", "F12", {}}},
      {"Shift+F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_LSHIFT, nullptr, "\x1b[1;2P", {{0, 0x54}},
       {"F1", "F1", {true}}},
      {"Ctrl+F5", SDLK_F5, SDL_SCANCODE_F5, KMOD_LCTRL, nullptr, "\x1b[15;5~", {{0, 0x62}},
       {"F5", "F5", {false, true}}},
      {"Alt+F10", SDLK_F10, SDL_SCANCODE_F10, KMOD_LALT, nullptr, "\x1b[21;3~", {{0, 0x71}},
       {"F10", "F10", {false, false, true}}},
      {"Alt+F12", SDLK_F12, SDL_SCANCODE_F12, KMOD_RALT, nullptr, "\x1b[24;3~", {{0, 0x8C}},
       {"F12", "F12", {false, false, true}}},
      // Alt plus a character key: the text event that X11 sends too is dropped.
      {"Alt+a", SDLK_a, SDL_SCANCODE_A, KMOD_LALT, "a", "\x1b" "a", {{0, 0x1E}},
       {"KeyA", "a", {false, false, true}}},
      {"Alt+Shift+X", SDLK_x, SDL_SCANCODE_X, KMOD_LALT | KMOD_LSHIFT, "X", "\x1bX", {{0, 0x2D}},
       {"KeyX", "X", {true, false, true}}},
      {"Alt+1", SDLK_1, SDL_SCANCODE_1, KMOD_LALT, "1", "\x1b" "1", {{0, 0x78}},
       {"Digit1", "1", {false, false, true}}},
      {"Alt+0", SDLK_0, SDL_SCANCODE_0, KMOD_LALT, "0", "\x1b" "0", {{0, 0x81}},
       {"Digit0", "0", {false, false, true}}},
      {"Alt+Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_LALT, nullptr, "\x1b\x7f", {{0, 0x0E}},
       {"Backspace", "Backspace", {false, false, true}}},
      {"Alt+Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_LALT, nullptr, "\x1b\x1b", {{0, 0x01}},
       {"Escape", "Escape", {false, false, true}}},
      {"Alt+Space", SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_LALT, " ", "\x1b ", {{' ', 0}},
       {"Space", " ", {false, false, true}}},
      {"Alt plus a letter no code page holds", 0x0444, SDL_SCANCODE_A, KMOD_LALT, "\xd1\x84", "\x1b\xd1\x84", {},
       {"KeyA", "\xd1\x84", {false, false, true}}},
      {"AltGr types its character", SDLK_q, SDL_SCANCODE_Q, KMOD_RALT | KMOD_MODE, "@", "@", {{'@', 0}},
       {"KeyQ", "@", {}}},
      {"Ctrl+a", SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, "a", "\x01", {{1, 0}},
       {"KeyA", "a", {false, true}}},
      {"Ctrl+Shift+a", SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL | KMOD_LSHIFT, "A", "\x01", {{1, 0}},
       {"KeyA", "A", {true, true}}},
      {"Ctrl+[", SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL, nullptr, "\x1b", {{27, 0}},
       {"BracketLeft", "[", {false, true}}},
      {"Ctrl+z", SDLK_z, SDL_SCANCODE_Z, KMOD_RCTRL, nullptr, "\x1a", {{26, 0}},
       {"KeyZ", "z", {false, true}}},
      {"Ctrl+Space", SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_LCTRL, " ", "\0"s, {{0, 3}},
       {"Space", " ", {false, true}}},
      {"Ctrl+C", SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, nullptr, "\x03", {{3, 0}},
       {"KeyC", "c", {false, true}}},
      {"Ctrl+Break", SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_LCTRL, nullptr, "\x03", {{3, 0}},
       {"Pause", "Cancel", {false, true}}},
      // The keypad: digits with NumLock, the PC's moves without.
      {"keypad 8 with NumLock", SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM, "8", "8", {{'8', 0}},
       {"Numpad8", "8", {false, false, false, true}}},
      {"keypad point with NumLock", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NUM, ".", ".", {{'.', 0}},
       {"NumpadDecimal", ".", {false, false, false, true}}},
      {"keypad 8", SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NONE, nullptr, "\x1b[A", {{0, 0x48}},
       {"Numpad8", "ArrowUp", {}}},
      {"keypad 2", SDLK_KP_2, SDL_SCANCODE_KP_2, KMOD_NONE, nullptr, "\x1b[B", {{0, 0x50}},
       {"Numpad2", "ArrowDown", {}}},
      {"keypad 4", SDLK_KP_4, SDL_SCANCODE_KP_4, KMOD_NONE, nullptr, "\x1b[D", {{0, 0x4B}},
       {"Numpad4", "ArrowLeft", {}}},
      {"keypad 6", SDLK_KP_6, SDL_SCANCODE_KP_6, KMOD_NONE, nullptr, "\x1b[C", {{0, 0x4D}},
       {"Numpad6", "ArrowRight", {}}},
      {"keypad 7", SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NONE, nullptr, "\x1b[H", {{0, 0x47}},
       {"Numpad7", "Home", {}}},
      {"keypad 1", SDLK_KP_1, SDL_SCANCODE_KP_1, KMOD_NONE, nullptr, "\x1b[F", {{0, 0x4F}},
       {"Numpad1", "End", {}}},
      {"keypad 9", SDLK_KP_9, SDL_SCANCODE_KP_9, KMOD_NONE, nullptr, "\x1b[5~", {{0, 0x49}},
       {"Numpad9", "PageUp", {}}},
      {"keypad 3", SDLK_KP_3, SDL_SCANCODE_KP_3, KMOD_NONE, nullptr, "\x1b[6~", {{0, 0x51}},
       {"Numpad3", "PageDown", {}}},
      {"keypad 0", SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_NONE, nullptr, "\x1b[2~", {{0, 0x52}},
       {"Numpad0", "Insert", {}}},
      {"keypad point", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NONE, nullptr, "\x1b[3~", {{0, 0x53}},
       {"NumpadDecimal", "Delete", {}}},
      {"keypad 5", SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NONE, nullptr, "\x1b[E", {},
       {"Numpad5", "Clear", {}}},
      {"keypad plus", SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, KMOD_NONE, "+", "+", {{'+', 0}},
       {"NumpadAdd", "+", {false, false, false, true}}},
      // Text beyond ASCII: the byte of code page 437, if it has the character.
      {"e acute", SDLK_e, SDL_SCANCODE_E, KMOD_NONE, "\xc3\xa9", "\xc3\xa9", {{0x82, 0}},
       {"KeyE", "\xc3\xa9", {}}},
      {"one half", SDLK_5, SDL_SCANCODE_5, KMOD_NONE, "\xc2\xbd", "\xc2\xbd", {{0xAB, 0}},
       {"Digit5", "\xc2\xbd", {}}},
      {"euro sign, not in the code page", SDLK_e, SDL_SCANCODE_E, KMOD_RALT | KMOD_MODE, "\xe2\x82\xac",
       "\xe2\x82\xac", {},
       {"KeyE", "\xe2\x82\xac", {}}},
      {"a glyph of a control byte is no key", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, "\xe2\x86\x90", "\xe2\x86\x90", {},
       {"KeyA", "\xe2\x86\x90", {}}},
      {"shift alone", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, nullptr, "", {},
       {"ShiftLeft", "Shift", {true}}},
      // UTF-8 as both read it: only the well-formed shortest form is a character.
      {"two-byte character", SDLK_e, SDL_SCANCODE_E, KMOD_NONE, "\xc3\xa9", "\xc3\xa9", {{0x82, 0}},
       {"KeyE", "\xc3\xa9", {}}},
      {"three-byte character", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, "\xe2\x96\x91", "\xe2\x96\x91", {{0xB0, 0}},
       {"KeyA", "\xe2\x96\x91", {}}},
      {"overlong two-byte form", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, "\xc1\xa9", "\xc1\xa9", {}},
      {"overlong three-byte form of a code page character", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, "\xe0\x83\xa9",
       "\xe0\x83\xa9", {}},
      {"surrogate", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, "\xed\xa0\x80", "\xed\xa0\x80", {}},
      {"cut short, then a letter", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, "\xc3" "a", "\xc3" "a", {{'a', 0}}},
      {"above U+10FFFF", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, "\xf4\x90\x80\x80", "\xf4\x90\x80\x80", {}},
      {"a lead byte no character has", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, "\xf5\x80\x80\x80",
       "\xf5\x80\x80\x80", {}},
      {"four-byte character outside the code page", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, "\xf0\x9f\x98\x80",
       "\xf0\x9f\x98\x80", {},
       {"KeyA", "\xf0\x9f\x98\x80", {}}},
  };
  return cases;
}

// Feeds the terminal bytes of each row to a new decoder, so an unfinished sequence cannot run into
// the next row.
TEST(WindowKeys, TheTerminalsDecoderGivesTheSameForTheSameKeys) {
  for (const KeyCase &c : KeyCases()) {
    KeyDecoder decoder;
    std::vector<KeyEvent> keys;
    decoder.Feed(c.terminal, keys);
    // Ends the wait for more bytes. "\x1b" alone becomes Esc only now, since "[A" could still have
    // followed and made it Up.
    decoder.TimeOut(keys);
    EXPECT_EQ(Show(keys), Show(c.expected)) << c.name;
  }
}

// The page's keys (console/web) by the same table.
TEST(WebKeys, EveryKeyGivesWhatTheWindowAndTheTerminalGive) {
  for (const KeyCase &c : KeyCases()) {
    // Malformed text has no browser form, so there is nothing to convert for these rows.
    if (!c.web.code) continue;
    std::vector<KeyEvent> keys;
    WebKeyDown(WebKey{c.web.code, c.web.key, c.web.mods.shift, c.web.mods.ctrl, c.web.mods.alt, c.web.mods.num_lock},
               keys);
    EXPECT_EQ(Show(keys), Show(c.expected)) << c.name;
  }
}

// A key whose name is no single character, or whose text is cut short or
// malformed, types nothing.
TEST(WebKeys, NamesAndBrokenTextTypeNothing) {
  // "\xed\xa0\x80" has the shape of a three-byte character but encodes the surrogate U+D800, which
  // is not a character. "Process" is what browsers report for a key that an input method has
  // taken.
  for (const char *key : {"Dead", "Unidentified", "Process", "\xc3", "\xe2\x82", "ab", "", "\x80", "\xed\xa0\x80"}) {
    std::vector<KeyEvent> keys;
    // KeyQ would type a letter in the ordinary case, so a result here would mean that the code was
    // used in place of the bad text.
    WebKeyDown(WebKey{"KeyQ", key}, keys);
    EXPECT_EQ(Show(keys), "") << key;
  }
}

// Gives each test its own call of Open and a console attached to that window. The pointer is only
// borrowed: the fixture does not delete it.
class WindowTest : public ::testing::Test {
 protected:
  // The order matters: the console calls, such as ClearScreen and PresentScreen, take no window
  // argument, so StartConsole must be given it first. A failed ASSERT here makes the test
  // framework skip the test's body, so no test runs with a null window.
  void SetUp() override {
    window = Open();
    ASSERT_NE(window, nullptr);
    StartConsole(window);
    KeysNow(window);  // whatever the opening queued
  }
  Frontend *window = nullptr;
};

// Takes the table through SDL's real event queue and the window. Keys are read after each push, so
// each result belongs to one row, while the window itself lives on from row to row.
TEST_F(WindowTest, KeysGiveWhatTheTerminalDecoderGives) {
  for (const KeyCase &c : KeyCases()) {
    PushKey(c.sym, c.scancode, c.mod, c.text);
    EXPECT_EQ(Show(KeysNow(window)), Show(c.expected)) << c.name;
  }
}

// Five events wait before the first read, since h and i have a key event and a text event each,
// and Down has only the first. Down must come out between the letters, so keys made from text and
// keys made from key events have to share one order.
TEST_F(WindowTest, KeysTypedTogetherArriveInOrder) {
  PushKey(SDLK_h, SDL_SCANCODE_H, KMOD_NONE, "h");
  PushKey(SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE);
  PushKey(SDLK_i, SDL_SCANCODE_I, KMOD_NONE, "i");
  EXPECT_EQ(Show(KeysNow(window)), Show({{'h', 0}, {0, 0x50}, {'i', 0}}));
}

// A wheel step is a line, as the arrows move: Up away from the user, Down
// towards, however many steps one event holds; a sideways turn is nothing.
TEST_F(WindowTest, TheWheelTurnsIntoUpAndDown) {
  // One wheel event and the keys it must give. x and y are steps as SDL counts them, with positive
  // y away from the user, and flipped says that the system has reversed the sign.
  struct Case {
    const char *name;
    int x, y;
    bool flipped;
    std::vector<KeyEvent> expected;
  };
  const KeyEvent up{0, 0x48}, down{0, 0x50};
  const Case cases[] = {
      {"one step away", 0, 1, false, {up}},
      {"one step towards", 0, -1, false, {down}},
      {"three steps towards", 0, -3, false, {down, down, down}},
      {"natural scrolling", 0, 2, true, {down, down}},
      {"sideways", 3, 0, false, {}},
  };
  for (const Case &c : cases) {
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.x = c.x;
    wheel.wheel.y = c.y;
    // With the flipped direction the sign has to be turned back: y = 2 counts as -2 and gives two
    // Downs.
    wheel.wheel.direction = c.flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&wheel);
    EXPECT_EQ(Show(KeysNow(window)), Show(c.expected)) << c.name;
  }
}

// Toggles twice, once with the main Enter and the left Alt, once with the keypad's Enter and the
// right Alt, so both pairs are covered and the window ends as it began.
TEST_F(WindowTest, AltEnterTogglesFullScreenAndTypesNothing) {
  ASSERT_FALSE(WindowIsFullScreen());
  PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
  // Reading the keys is what makes the window handle the event, so it must come before the
  // question about full screen. The empty result shows that the Enter was used up by the toggle.
  EXPECT_EQ(Show(KeysNow(window)), "");
  EXPECT_TRUE(WindowIsFullScreen());
  PushKey(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_RALT);
  EXPECT_EQ(Show(KeysNow(window)), "");
  EXPECT_FALSE(WindowIsFullScreen());
}

// A screen with every glyph and colour pair, the cursor parked where it
// cannot be seen (black on black), so that the blink does not matter.
void PaintTestScreen() {
  ClearScreen();
  // Fills 1999 cells and leaves the last for the cursor. Foreground runs fastest and background
  // changes every 16 cells: i = 37 gives colours 5 on 2. The 128 pairs repeat from cell 128 on.
  for (int i = 0; i < 25 * 80 - 1; ++i) {
    SetForeground(i % 16);
    SetBackground(i / 16 % 8);
    // 7, 8, 10 and 13 are the codes for bell, backspace, line feed and carriage return. An 'x'
    // takes their place, so that each step fills one cell and the pattern keeps its place.
    WriteChar(static_cast<std::uint8_t>(i % 256 == 7 || i % 256 == 8 || i % 256 == 10 || i % 256 == 13 ? 'x' : i % 256));
  }
  SetForeground(0);
  SetBackground(0);
  WriteChar(' ');
  // Column first, then row, both counted from 1. The cursor is drawn in its cell's foreground
  // colour, here black on black, so callers may compare with a picture drawn without a cursor.
  MoveCursor(80, 25);
}

// Makes the top left cell a black block and puts the cursor on it. The second MoveCursor is needed
// because writing moves the cursor on. Black stays the current colour for both foreground and
// background, so a caller must set colours before it writes anything visible.
void ParkCursorOnBlack() {
  MoveCursor(1, 1);
  SetForeground(0);
  SetBackground(0);
  WriteChar(219);
  MoveCursor(1, 1);
}

// Compares the window with DrawScreen, given the same console state, so the picture must survive
// the trip through SDL unchanged.
TEST_F(WindowTest, ShowsExactlyThePixelsOfTheRenderer) {
  PaintTestScreen();
  // Register 56 is the one colour 8 is shown through, so a window that used a fixed palette would
  // fail here.
  WriteDac(56, DacEntry{11, 22, 33});  // and a register off the standard palette
  PresentScreen();
  KeysNow(window);
  const WindowPicture picture = ReadWindowPicture();
  // The sizes are checked with ASSERT because the loop below indexes the picture by the expected
  // image's length.
  ASSERT_EQ(picture.width, kImageWidth);
  ASSERT_EQ(picture.height, kImageHeight);
  const std::vector<Rgb> expected = DrawScreen(Screen(), false);
  std::size_t differing = 0;
  // The mask drops the top byte, which is no part of the colour. Differences are counted and
  // reported once, where a check for each pixel could print 288000 failures.
  for (std::size_t i = 0; i < expected.size(); ++i) differing += (picture.pixels[i] & 0xFFFFFF) != expected[i];
  EXPECT_EQ(differing, 0u);
}

// Sweeps one register through the levels and reads the top left pixel each time. The cell is
// written once, before the loop, so a changed register alone must be enough to change the picture.
TEST_F(WindowTest, EveryDacLevelShowsTheVgasColour) {
  ClearScreen();
  // Foreground and background are both colour 1, so the pixel has that colour whether or not the
  // glyph covers it.
  SetBackground(1);
  SetForeground(1);
  WriteText("x");  // the first cell in colour 1 only
  MoveCursor(80, 25);
  for (int v = 0; v < kDacLevels; ++v) {
    WriteDac(DacIndexOfColour(1), DacProbe(v));
    PresentScreen();
    KeysNow(window);
    const WindowPicture picture = ReadWindowPicture();
    // Must come before pixels[0] is read, which would be out of bounds in an empty picture.
    ASSERT_FALSE(picture.pixels.empty());
    EXPECT_EQ(picture.pixels[0] & 0xFFFFFF, VgaRgb(DacProbe(v))) << "level " << v;
  }
}

// A reset device loses its textures; the picture comes back whole.
TEST_F(WindowTest, TheWholePictureComesBackAfterADeviceOrTargetReset) {
  // The device reset comes twice, so that recovery is also tested on a window that has already
  // recovered.
  for (Uint32 reset : {SDL_RENDER_DEVICE_RESET, SDL_RENDER_TARGETS_RESET, SDL_RENDER_DEVICE_RESET}) {
    PaintTestScreen();
    // The red level is taken from the event's number and differs between the two kinds of reset,
    // so each pass has a picture unlike the one before, and a leftover picture would not match.
    WriteDac(56, DacEntry{static_cast<std::uint8_t>(reset & 63), 22, 33});
    PresentScreen();
    KeysNow(window);
    SDL_Event event{};
    event.type = reset;
    // PresentScreen is not called again after this, so the window has to restore the picture by
    // itself when it handles the event.
    SDL_PushEvent(&event);
    KeysNow(window);
    const WindowPicture picture = ReadWindowPicture();
    const std::vector<Rgb> expected = DrawScreen(Screen(), false);
    ASSERT_EQ(picture.pixels.size(), expected.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) differing += (picture.pixels[i] & 0xFFFFFF) != expected[i];
    EXPECT_EQ(differing, 0u) << reset;
  }
}

// Shows a full picture first and then changes seven letters in row 10, from column 10. The whole
// picture is compared, so a cell that was not redrawn and a neighbour that was damaged both count.
TEST_F(WindowTest, RedrawsTheCellsThatChanged) {
  PaintTestScreen();
  PresentScreen();
  KeysNow(window);
  MoveCursor(10, 10);
  SetForeground(14);
  SetBackground(1);
  WriteText("changed");
  // Back to the black cell, so that the cursor stays unseen and the comparison without a cursor
  // holds.
  MoveCursor(80, 25);
  PresentScreen();
  KeysNow(window);
  const WindowPicture picture = ReadWindowPicture();
  const std::vector<Rgb> expected = DrawScreen(Screen(), false);
  ASSERT_EQ(picture.pixels.size(), expected.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) differing += (picture.pixels[i] & 0xFFFFFF) != expected[i];
  EXPECT_EQ(differing, 0u);
}

// Samples the window while it waits for keys and accepts just two pictures: yellow on red with the
// cursor on the b, and the same without it.
TEST_F(WindowTest, TheCursorBlinksInTheCellsForegroundColour) {
  ClearScreen();
  SetForeground(14);
  SetBackground(4);
  WriteText("abc");
  MoveCursor(2, 1);
  PresentScreen();
  const std::vector<Rgb> on = DrawScreen(Screen(), true), off = DrawScreen(Screen(), false);
  // If the two pictures were equal, the cursor would be invisible and the loop would prove
  // nothing.
  ASSERT_NE(on, off);
  // Both phases show within a second (each lasts 228 ms), and nothing else.
  bool seen_on = false, seen_off = false;
  // A full blink takes about 457 ms, so two seconds leave room for a slow machine, and the limit
  // keeps the loop from running on if one phase never appears.
  const std::int64_t give_up = window->NowMs() + 2000;
  while (!(seen_on && seen_off) && window->NowMs() < give_up) {
    std::vector<KeyEvent> keys;
    // The blink moves on while the window waits here. Waits of 20 ms give about eleven samples in
    // each phase, so neither should be missed.
    window->ReadKeys(20, keys);
    std::vector<Rgb> shown = ReadWindowPicture().pixels;
    for (Rgb &p : shown) p &= 0xFFFFFF;
    if (shown == on)
      seen_on = true;
    else if (shown == off)
      seen_off = true;
    else
      ADD_FAILURE() << "a picture that is neither phase of the cursor";
  }
  EXPECT_TRUE(seen_on);
  EXPECT_TRUE(seen_off);
}

// The window's pixels without their top byte, ready to be compared directly with an image from
// DrawScreen.
std::vector<Rgb> Shown() {
  std::vector<Rgb> shown = ReadWindowPicture().pixels;
  for (Rgb &p : shown) p &= 0xFFFFFF;
  return shown;
}

// The cursor drawn in a cell, the screen faded to black, the cursor moved
// while black, the colours back: the cell it left shows no trace of it.
TEST_F(WindowTest, TheCursorLeavesNoTraceThroughAFade) {
  // The danger is a cell drawn with the cursor and then taken as up to date. While the screen is
  // black, moving the cursor changes no pixel, so the old cell shows whether it was redrawn only
  // once the colours return.
  PaintTestScreen();
  MoveCursor(1, 25);
  // Light grey on the black left by PaintTestScreen, so that the cursor can be seen in this cell.
  SetForeground(7);
  WriteChar(' ');
  MoveCursor(1, 25);
  PresentScreen();
  const std::vector<Rgb> with_cursor = DrawScreen(Screen(), true);
  const std::int64_t give_up = window->NowMs() + 2000;
  std::vector<KeyEvent> keys;
  while (Shown() != with_cursor && window->NowMs() < give_up) window->ReadKeys(20, keys);
  // The rest of the test means something only if the cursor is on the screen when the fade starts,
  // hence ASSERT.
  ASSERT_EQ(Shown(), with_cursor) << "the cursor never showed";
  // auto makes a copy of the registers here, which the loop below needs: it overwrites the live
  // ones, and they are restored from this copy.
  const auto full = Screen().dac;
  // Only the palette goes black. The cells keep their characters and attributes.
  for (int n = 0; n < 64; ++n) WriteDac(n, DacEntry{0, 0, 0});
  PresentScreen();
  KeysNow(window);
  ParkCursorOnBlack();
  PresentScreen();
  KeysNow(window);
  for (int n = 0; n < 64; ++n) WriteDac(n, full[static_cast<std::size_t>(n)]);
  PresentScreen();
  KeysNow(window);
  // The cursor now sits on the black block, so the picture without a cursor is right in either
  // phase of the blink.
  EXPECT_EQ(Shown(), DrawScreen(Screen(), false));
}

// A blink that changes no pixel must not cost a frame, while a visible one must. Both halves wait
// equally long, and only the cell under the cursor differs.
TEST_F(WindowTest, WaitingWithAnUnseenCursorShowsNoFrames) {
  PaintTestScreen();  // the cursor on black
  PresentScreen();
  KeysNow(window);
  const std::int64_t before = WindowFramesShown();
  std::vector<KeyEvent> keys;
  window->ReadKeys(700, keys);  // three or four changes of the blink
  // Exactly equal: the cursor is black on black, so none of the blink's changes alters the
  // picture.
  EXPECT_EQ(WindowFramesShown(), before);
  // A seen cursor shows a frame for each change.
  MoveCursor(1, 1);
  // White on the black background still set from PaintTestScreen, so this cursor can be seen.
  SetForeground(15);
  WriteChar(' ');
  MoveCursor(1, 1);
  PresentScreen();
  KeysNow(window);
  // Counted after the new cell has been presented and handled, so that its own frame is not taken
  // for one of the blink's.
  const std::int64_t seen = WindowFramesShown();
  window->ReadKeys(700, keys);
  // About three changes fit into 700 ms. The wide limits allow for where in the phase the wait
  // begins and for late timing, and still catch a window that draws continuously.
  EXPECT_GE(WindowFramesShown() - seen, 1);
  EXPECT_LE(WindowFramesShown() - seen, 5);  // never more than the blink changed
}

// Opens its own window instead of using the fixture, which opens without the stretched aspect.
TEST(WindowAspect, FourToThreeStretchesRowsWithoutBlending) {
  Frontend *window = Open(true);
  ASSERT_NE(window, nullptr);
  StartConsole(window);
  PaintTestScreen();
  PresentScreen();
  KeysNow(window);
  const WindowPicture picture = ReadWindowPicture();
  ASSERT_EQ(picture.width, kImageWidth);
  // 720 * 3 / 4 is 540, so the 400 rows of the picture are spread over 540 and some of them appear
  // twice.
  ASSERT_EQ(picture.height, kImageWidth * 3 / 4);
  const std::vector<Rgb> source = DrawScreen(Screen(), false);
  // Each shown row is exactly the picture's row at its place (or one beside
  // it, as the stepping rounds): nearest neighbour, never a blend.
  for (int y = 0; y < picture.height; ++y) {
    // True if the shown row y equals row r of the source over its full width. Rows outside the
    // picture count as no match, so the caller can try r - 1 at the top and r + 1 at the bottom.
    auto row_matches = [&](int r) {
      if (r < 0 || r >= kImageHeight) return false;
      for (int x = 0; x < kImageWidth; ++x)
        if ((picture.pixels[static_cast<std::size_t>(y * kImageWidth + x)] & 0xFFFFFF) !=
            source[static_cast<std::size_t>(r * kImageWidth + x)])
          return false;
      return true;
    };
    // For y = 100 this gives 100 * 400 / 540 = 74, so rows 73 to 75 are accepted.
    const int r = y * kImageHeight / picture.height;
    EXPECT_TRUE(row_matches(r) || row_matches(r - 1) || row_matches(r + 1)) << "row " << y;
  }
}

// Writes to stderr because that is the output a death test compares with its pattern.
void HookRan() { std::fputs("exit hook ran\n", stderr); }


// Two events can end the window, the window's own close and SDL's quit, and both must give 129,
// which is 128 plus SIGHUP's number 1. Both are pushed before GetKey, which has to end the
// process: if it returned, the test would fail.
TEST(WindowExit, ClosingTheWindowEndsAsSighupDoes) {
  // In this style the child starts the test program anew instead of going on from a bare fork,
  // which matters when other threads, such as SDL's, may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        leak_check_at_exit_off = true;
        Frontend *window = Open();
        StartConsole(window);
        AddExitHook(HookRan);  // the music stops this way
        SDL_Event close{};
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
          SDL_PushEvent(&close);
        GetKey();
      },
      ::testing::ExitedWithCode(129), "exit hook ran");
  // The same ending by a quit event. No hook is added here, so only the status is checked.
  EXPECT_EXIT(
      {
        leak_check_at_exit_off = true;
        Frontend *window = Open();
        StartConsole(window);
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        GetKey();
      },
      ::testing::ExitedWithCode(129), "");
}

// Both keys must end the program with status 255 from within GetKey, and do not reach it as an
// ordinary character 3. They are pushed without a text event.
TEST(WindowExit, CtrlCAndCtrlBreakAreTheBreak) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (SDL_Scancode scancode : {SDL_SCANCODE_C, SDL_SCANCODE_PAUSE}) {
    EXPECT_EXIT(
        {
          leak_check_at_exit_off = true;
          Frontend *window = Open();
          StartConsole(window);
          PushKey(scancode == SDL_SCANCODE_C ? SDLK_c : SDLK_PAUSE, scancode, KMOD_LCTRL);
          GetKey();
        },
        ::testing::ExitedWithCode(255), "");
  }
}

// Every way out of a window: the status, the exit hooks run (the music
// stops that way) and the window out of sight by the time the last of them
// runs (a hook added before the window opened).
void ReportWindowHidden() {
  // SDL numbers windows from 1, and the child opens just one. A window that no longer exists is
  // reported as shown, so the check passes only if the window is still there and hidden when this
  // hook runs.
  SDL_Window *w = SDL_GetWindowFromID(1);
  std::fputs(w && (SDL_GetWindowFlags(w) & SDL_WINDOW_HIDDEN) ? "window hidden\n" : "window shown\n", stderr);
}

// How the child is brought to its end. Only kSignal uses the signo of its row, and the other rows
// hold 0 there.
enum class Way { kSignal, kCtrlC, kClose, kQuit, kRunTimeError };
struct WindowWayOut {
  const char *name;
  Way way;
  int signo;
  // Usually 128 plus the signal's number, so 143 for SIGTERM. SIGINT is the exception: it gives
  // 255, the same as Ctrl-C typed in the window, and not 130.
  int status;
};

const WindowWayOut kWindowWaysOut[] = {
    {"SIGTERM", Way::kSignal, SIGTERM, 128 + SIGTERM},
    {"SIGHUP", Way::kSignal, SIGHUP, 129},
    {"SIGQUIT", Way::kSignal, SIGQUIT, 128 + SIGQUIT},
    {"SIGINT", Way::kSignal, SIGINT, 255},
    {"Ctrl-C", Way::kCtrlC, 0, 255},
    {"window closed", Way::kClose, 0, 129},
    {"quit event", Way::kQuit, 0, 129},
    {"run-time error", Way::kRunTimeError, 0, 101},
};

TEST(WindowExit, EveryWayOutGivesItsStatusAndHidesTheWindow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const WindowWayOut &w : kWindowWaysOut) {
    // Each way is tried twice, once with a pause before the key wait and once without, as the
    // program must end from either place. Eight rows make sixteen children.
    for (bool in_pause : {true, false}) {
      // The hooks are added on either side of Open, and the expected text has HookRan's line
      // first. So the hook added last must run first, and the window must be hidden before the one
      // added earliest runs.
      EXPECT_EXIT(
          {
            leak_check_at_exit_off = true;
            AddExitHook(ReportWindowHidden);
            Frontend *window = Open();
            StartConsole(window);
            AddExitHook(HookRan);
            SDL_Event event{};
            switch (w.way) {
              // A real signal sent to the child's own process, so the program's signal handling is
              // tested and not just the event queue.
              case Way::kSignal: kill(getpid(), w.signo); break;
              case Way::kCtrlC: PushKey(SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL); break;
              case Way::kClose:
                event.type = SDL_WINDOWEVENT;
                event.window.event = SDL_WINDOWEVENT_CLOSE;
                SDL_PushEvent(&event);
                break;
              case Way::kQuit:
                event.type = SDL_QUIT;
                SDL_PushEvent(&event);
                break;
              // Ends the program directly, so this row should reach neither the pause nor the key
              // wait, and gives the same result for both values of in_pause.
              case Way::kRunTimeError: ExitProgram(101, "Runtime error 101 at 0000:0000.\n");
            }
            if (in_pause) WaitMs(1000);
            GetKey();
          },
          ::testing::ExitedWithCode(w.status), "exit hook ran\nwindow hidden\n")
          << w.name << (in_pause ? " during a pause" : " at the key wait");
    }
  }
}

}  // namespace
