#include "menu.h"

#include <cstdint>

#include "choice.h"
#include "console.h"
#include "exit_guard.h"
#include "palette.h"
#include "player.h"
#include "sections.h"
#include "songs.h"
#include "text_file.h"

namespace {

Player player;

// A failure or a break while a page is faded out must still leave the
// colours as they were.
void RestoreFullBrightness() { SetFadeLevel(63); }

}  // namespace

MenuKey MenuKeyAction(int value) {
  switch (value) {
    case 13: return MenuKey::kEnter;
    case 27:
    case 'Q':
    case 'q': return MenuKey::kQuit;
    case 'P': return MenuKey::kNext;
    case 'H': return MenuKey::kPrevious;
    default: return MenuKey::kNothing;  // the leading 0 of an extended key too
  }
}

void ParkCursor(int row) {
  MoveCursor(1, row);
  SetForeground(0);
  WriteChar(219);
  MoveCursor(1, row);
}

void ResetMenu(MenuState &menu) {
  menu = MenuState{};
  // Both rings start in item order, so the bar's entry is the selected item.
  menu.selected = kBarEntry;
  for (int k = 1; k <= kMenuItems; ++k) menu.shadow[k] = menu.display[k] = MenuTitle(k);
}

void NextItem(MenuState &menu) {
  if (++menu.selected == kMenuItems + 1) menu.selected = 1;
  menu.display[kMenuItems] = menu.shadow[1];
  for (int k = 2; k <= kMenuItems; ++k) menu.display[k - 1] = menu.shadow[k];
  menu.shadow = menu.display;
}

void PreviousItem(MenuState &menu) {
  if (--menu.selected == 0) menu.selected = kMenuItems;
  menu.display[1] = menu.shadow[kMenuItems];
  for (int k = 2; k <= kMenuItems; ++k) menu.display[k] = menu.shadow[k - 1];
  menu.shadow = menu.display;
}

void MenuPass(MenuState &menu) {
  if (menu.repaint) PaintSection(Line(kMenuMarker));
  ParkCursor(1);
  for (int k = 1; k <= kShownTitles; ++k) {
    const int row = kTitleTop + k - 1;
    MoveCursor(kTitleLeft, row);
    SetForeground(kTitleForeground[static_cast<std::size_t>(k - 1)]);
    if (row == kBarRow) SetBackground(kBarBackground);
    WriteText(menu.display[k]);
    if (row == kBarRow) SetBackground(0);
  }
  ParkCursor(1);
  if (menu.repaint) FadeIn(10);
  menu.repaint = false;

  switch (MenuKeyAction(GetKey())) {
    case MenuKey::kEnter:
      menu.repaint = true;
      if (menu.selected == kQuitItem)
        menu.quit = true;
      else
        ShowSection(Line(MenuMarker(menu.selected)));
      break;
    case MenuKey::kQuit:
      menu.quit = true;
      break;
    case MenuKey::kNext:
      NextItem(menu);
      break;
    case MenuKey::kPrevious:
      PreviousItem(menu);
      break;
    case MenuKey::kNothing:
      break;
  }
}

int RunReader(std::optional<int> song_number) {
  static MenuState menu;
  SavePalette();
  AddExitHook(RestoreFullBrightness);
  ResetMenu(menu);
  PlayerInit(player);
  const int song = song_number ? *song_number : ChooseSongNumber();
  PlayerSelectSong(player, SongTableEntry(song).bytes);
  PlayerStart(player);

  ClearScreen();
  ShowSection(Line(kCoverMarker));
  menu.repaint = true;
  do MenuPass(menu);
  while (!menu.quit);

  ShowSection(Line(kCreditsMarker));
  ParkCursor(16);
  DeleteFile(ScratchFilePath());
  FadeIn(0);
  PlayerDone(player);
  MoveCursor(1, 20);
  SetBackground(0);
  SetForeground(7);
  return 0;
}
