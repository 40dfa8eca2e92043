// The reader's course: start-up, the cover, the main menu, the credits and
// the exit sequence.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "magazine_format.h"

// The menu's state; every field lives for the whole run.
struct MenuState {
  std::array<std::string, kMenuItems + 1> display;  // [1..13]
  std::array<std::string, kMenuItems + 1> shadow;   // [1..13]
  int selected = kBarEntry;
  bool repaint = false;
  bool quit = false;
};

// What a value of GetKey does in the menu. Scan codes are compared with the
// same characters: Down is "P", Up is "H", PgDn is "Q" and Alt+F10 is "q".
enum class MenuKey { kNothing, kEnter, kQuit, kNext, kPrevious };
MenuKey MenuKeyAction(int value);

// Shows a black full block in column 1 of the row and leaves the cursor on it.
void ParkCursor(int row);

// Fills both rings and selects item 5.
void ResetMenu(MenuState &menu);
// One pass of the menu loop: paint if asked, draw the titles, take one key.
void MenuPass(MenuState &menu);
void NextItem(MenuState &menu);
void PreviousItem(MenuState &menu);

// Runs the whole course on the console already started; the exit code. The
// song is drawn at start-up unless one is given (0..4).
int RunReader(std::optional<int> song = std::nullopt);
