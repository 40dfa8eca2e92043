// The key decoder against a terminal's own encoder: libvterm turns each key
// and modifier into the bytes an xterm sends, in normal and in application
// cursor mode, and the decoder must give back the PC key.
#include <gtest/gtest.h>

extern "C" {
#include <vterm.h>
}

#include <string>
#include <vector>

#include "key_decoder.h"

namespace {

// Expected scan codes for one key, one for each modifier that can be reported; combinations pick
// among the four. The unnamed namespace keeps this type apart from the different KeyCase in
// keys_test.cpp, which would otherwise clash if both were linked into one program.
struct KeyCase {
  const char *name;
  int key;  // a VTermKey; function keys are numbers past VTERM_KEY_FUNCTION_0
  std::uint8_t plain, shift, ctrl, alt;
};

// Shift leaves the cursor and editing keys at their plain code, while the function keys have a
// shifted code of their own.
const KeyCase kKeys[] = {
    {"Up", VTERM_KEY_UP, 0x48, 0x48, 0x8D, 0x98},
    {"Down", VTERM_KEY_DOWN, 0x50, 0x50, 0x91, 0xA0},
    {"Left", VTERM_KEY_LEFT, 0x4B, 0x4B, 0x73, 0x9B},
    {"Right", VTERM_KEY_RIGHT, 0x4D, 0x4D, 0x74, 0x9D},
    {"Home", VTERM_KEY_HOME, 0x47, 0x47, 0x77, 0x97},
    {"End", VTERM_KEY_END, 0x4F, 0x4F, 0x75, 0x9F},
    {"PgUp", VTERM_KEY_PAGEUP, 0x49, 0x49, 0x84, 0x99},
    {"PgDn", VTERM_KEY_PAGEDOWN, 0x51, 0x51, 0x76, 0xA1},
    {"Ins", VTERM_KEY_INS, 0x52, 0x52, 0x92, 0xA2},
    {"Del", VTERM_KEY_DEL, 0x53, 0x53, 0x93, 0xA3},
    {"F1", VTERM_KEY_FUNCTION(1), 0x3B, 0x54, 0x5E, 0x68},
    {"F2", VTERM_KEY_FUNCTION(2), 0x3C, 0x55, 0x5F, 0x69},
    {"F3", VTERM_KEY_FUNCTION(3), 0x3D, 0x56, 0x60, 0x6A},
    {"F4", VTERM_KEY_FUNCTION(4), 0x3E, 0x57, 0x61, 0x6B},
    {"F5", VTERM_KEY_FUNCTION(5), 0x3F, 0x58, 0x62, 0x6C},
    {"F6", VTERM_KEY_FUNCTION(6), 0x40, 0x59, 0x63, 0x6D},
    {"F7", VTERM_KEY_FUNCTION(7), 0x41, 0x5A, 0x64, 0x6E},
    {"F8", VTERM_KEY_FUNCTION(8), 0x42, 0x5B, 0x65, 0x6F},
    {"F9", VTERM_KEY_FUNCTION(9), 0x43, 0x5C, 0x66, 0x70},
    {"F10", VTERM_KEY_FUNCTION(10), 0x44, 0x5D, 0x67, 0x71},
    {"F11", VTERM_KEY_FUNCTION(11), 0x85, 0x87, 0x89, 0x8B},
    {"F12", VTERM_KEY_FUNCTION(12), 0x86, 0x88, 0x8A, 0x8C},
};

// Presses the key and drains what libvterm queued for it. The read empties the output buffer, so
// the next call gets only its own key's bytes; the string is sized to what is waiting and then cut
// to what was read.
std::string Encode(VTerm *vt, int key, int mod) {
  vterm_keyboard_key(vt, static_cast<VTermKey>(key), static_cast<VTermModifier>(mod));
  std::string bytes(vterm_output_get_buffer_current(vt), '\0');
  bytes.resize(vterm_output_read(vt, bytes.data(), bytes.size()));
  return bytes;
}

TEST(KeyDecoderAgainstLibvterm, EveryCursorAndFunctionKeyWithEveryModifier) {
  for (bool application : {false, true}) {
    VTerm *vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    VTermState *state = vterm_obtain_state(vt);
    // A hard reset, done before DECCKM is set below, since it puts the cursor keys back in normal
    // mode.
    vterm_state_reset(state, 1);
    if (application) vterm_input_write(vt, "\x1b[?1h", 5);  // DECCKM
    for (const KeyCase &k : kKeys) {
      // The loop covers every mix of the three bits, Shift 1, Alt 2 and Ctrl 4: for Up, 5 is Shift
      // and Ctrl and expects 0x8D.
      for (int mod = 0; mod < 8; ++mod) {
        // The PC keyboard reports one modifier: Alt over Ctrl over Shift.
        const std::uint8_t scan = mod & VTERM_MOD_ALT ? k.alt : mod & VTERM_MOD_CTRL ? k.ctrl
                                  : mod & VTERM_MOD_SHIFT ? k.shift : k.plain;
        const std::string bytes = Encode(vt, k.key, mod);
        // The leading Esc is cut off with substr(1), so that the trace stays printable.
        SCOPED_TRACE(std::string(k.name) + " modifiers " + std::to_string(mod) +
                     (application ? " application mode" : " normal mode") + ": " + bytes.substr(1));
        KeyDecoder d;
        std::vector<KeyEvent> keys;
        d.Feed(bytes, keys);
        d.TimeOut(keys);
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0], (KeyEvent{0, scan}));
      }
    }
    vterm_free(vt);
  }
}

TEST(KeyDecoderAgainstLibvterm, EnterTabBackspaceAndEscape) {
  VTerm *vt = vterm_new(25, 80);
  vterm_obtain_state(vt);
  vterm_state_reset(vterm_obtain_state(vt), 1);
  const std::pair<VTermKey, std::uint8_t> cases[] = {
      {VTERM_KEY_ENTER, 13}, {VTERM_KEY_TAB, 9}, {VTERM_KEY_BACKSPACE, 8}, {VTERM_KEY_ESCAPE, 27}};
  for (auto [key, character] : cases) {
    KeyDecoder d;
    std::vector<KeyEvent> keys;
    d.Feed(Encode(vt, key, 0), keys);
    // Escape arrives as a lone Esc byte, which Feed holds; only this call turns it into 27.
    d.TimeOut(keys);
    ASSERT_EQ(keys.size(), 1u) << int(character);
    EXPECT_EQ(keys[0], (KeyEvent{character, 0}));
  }
  KeyDecoder d;
  std::vector<KeyEvent> keys;
  // Shift+Tab is a complete sequence, so no TimeOut is needed.
  d.Feed(Encode(vt, VTERM_KEY_TAB, VTERM_MOD_SHIFT), keys);
  EXPECT_EQ(keys, (std::vector<KeyEvent>{{0, 0x0F}}));
  vterm_free(vt);
}

}  // namespace
