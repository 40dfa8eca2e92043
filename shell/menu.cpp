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

const std::string kTitles[kMenuItems + 1] = {
    "",
    "  Kestrum: The Borrowed Light  ",
    " Grey Oriel: Hollow Cathedrals ",
    " Lanterns Below: Iron Elegies  ",
    "             QUIT              ",
    "        Issue #7 Intro         ",
    "     Kestrum: The BBS law      ",
    "   Grey Oriel: Logo Tutorial   ",
    "Kestrum: Tallow Knave Interview",
    "  Kestrum: Pilgrim Interview   ",
    "     Brask: The Nordic Era     ",
    "  Kestrum: Guitar Tutorial 2   ",
    "   Kestrum: Editor's Choice    ",
    "     Brask: Hirez Reviews      ",
};

const std::string kMarkers[kMenuItems + 1] = {
    "",          "=ke-lite=", "=go-hc=",   "=lab-iron=", "",
    "=Intro=",   "=ke-bbs=",  "=go-tut1=", "=tal-int=",  "=pi-int=",
    "=br-nord=", "=ke-gtr2=", "=edch-07=", "=vgarev7a=",
};

constexpr int kQuitItem = 4;
constexpr int kFirstTitleRow = 8;
constexpr int kBarRow = 12;
constexpr int kTitleColumn = 45;
constexpr int kRowForeground[10] = {0, 2, 10, 15, 15, 0, 15, 15, 10, 2};

Player player;

// A failure or a break while a page is faded out must still leave the
// colours as they were.
void RestoreFullBrightness() { SetFadeLevel(63); }

}  // namespace

const std::string &MenuTitle(int item) { return kTitles[item]; }
const std::string &MenuMarker(int item) { return kMarkers[item]; }

void ParkCursor(int row) {
  MoveCursor(1, row);
  SetForeground(0);
  WriteChar(219);
  MoveCursor(1, row);
}

void ResetMenu(MenuState &menu) {
  menu = MenuState{};
  menu.selected = 5;
  for (int k = 1; k <= kMenuItems; ++k) menu.shadow[k] = menu.display[k] = kTitles[k];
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
  if (menu.repaint) PaintSection("=Menu=");
  ParkCursor(1);
  for (int k = 1; k <= 9; ++k) {
    const int row = kFirstTitleRow + k - 1;
    MoveCursor(kTitleColumn, row);
    SetForeground(kRowForeground[k]);
    if (row == kBarRow) SetBackground(2);
    WriteText(menu.display[k]);
    if (row == kBarRow) SetBackground(0);
  }
  ParkCursor(1);
  if (menu.repaint) FadeIn(10);
  menu.repaint = false;

  // Scan codes are compared with the same characters: Down is "P", Up is
  // "H", PgDn is "Q" and Alt+F10 is "q". The leading 0 matches nothing.
  switch (GetKey()) {
    case 13:
      menu.repaint = true;
      if (menu.selected == kQuitItem)
        menu.quit = true;
      else
        ShowSection(kMarkers[menu.selected]);
      break;
    case 27:
    case 'Q':
    case 'q':
      menu.quit = true;
      break;
    case 'P':
      NextItem(menu);
      break;
    case 'H':
      PreviousItem(menu);
      break;
    default:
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
  ShowSection("=Cover=");
  menu.repaint = true;
  do MenuPass(menu);
  while (!menu.quit);

  ShowSection("=Credits=");
  ParkCursor(16);
  DeleteFile(ScratchFilePath());
  FadeIn(0);
  PlayerDone(player);
  MoveCursor(1, 20);
  SetBackground(0);
  SetForeground(7);
  return 0;
}
