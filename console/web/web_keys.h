// A browser's key events as PC keys: exactly what the window and the
// terminal's key decoder give for the same keys, a character or 0 and a BIOS
// scan code. Plain C++, so that the tests hold it against the other two.
#pragma once

#include <string_view>
#include <vector>

#include "frontend.h"

// What a KeyboardEvent says of a key that went down (or repeats).
struct WebKey {
  std::string_view code;  // where the key is: "KeyA", "Numpad8", "ArrowUp"
  std::string_view key;   // what it means in the layout, UTF-8: "a", "é", "Enter"
  bool shift = false, ctrl = false, alt = false;
  bool num_lock = false;
};

// Appends the PC key the event gives, if any.
void WebKeyDown(const WebKey &key, std::vector<KeyEvent> &keys);
