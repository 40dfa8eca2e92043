// SDL's key events as PC keys: exactly what the terminal's key decoder gives
// for the same keys, a character or 0 and a BIOS scan code.
#pragma once

#include <SDL.h>

#include <vector>

#include "frontend.h"

class WindowKeys {
 public:
  // A key went down (or repeats). Keys with a character of their own leave
  // it to the text event that follows; the rest append their PC key here and
  // swallow that text event.
  void KeyDown(const SDL_Keysym &key, std::vector<KeyEvent> &keys);
  // Text typed, in UTF-8: each character that code page 437 has.
  void Text(const char *utf8, std::vector<KeyEvent> &keys);

 private:
  bool swallow_text_ = false;
};

// Alt+Enter: the window's own key for full screen, never passed on.
bool IsFullScreenKey(const SDL_Keysym &key);
