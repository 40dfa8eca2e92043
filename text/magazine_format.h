// The magazine's format: the sections the reader asks for, the main menu's
// titles and the screen they are laid out on. The reader, its painter and
// pager, the magazine tools and the tests all take these facts from here, so
// a data file that the checker passes is one the reader shows as checked.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "text_screen.h"

// A section runs from the line that equals its marker to the next line that
// equals kEndMarker; neither line is part of it.
inline constexpr std::string_view kEndMarker = "=End=";

// The sections of the reader's course around the menu: the cover shown at
// start-up, the menu's background (painted, not paged) and the credits shown
// at the end.
inline constexpr std::string_view kCoverMarker = "=Cover=";
inline constexpr std::string_view kMenuMarker = "=Menu=";
inline constexpr std::string_view kCreditsMarker = "=Credits=";

// One entry of the main menu: its title, drawn as it stands, and the section
// that Enter shows for it.
struct MenuItem {
  std::string_view title;   // kTitleWidth characters; its blanks centre it
  std::string_view marker;  // empty for QUIT, which ends the menu instead
};

inline constexpr int kMenuItems = 13;
inline constexpr int kQuitItem = 4;
inline constexpr int kTitleWidth = 31;

inline constexpr std::array<MenuItem, kMenuItems> kMenuTable = {{
    {"  Kestrum: The Borrowed Light  ", "=ke-lite="},
    {" Grey Oriel: Hollow Cathedrals ", "=go-hc="},
    {" Lanterns Below: Iron Elegies  ", "=lab-iron="},
    {"             QUIT              ", ""},
    {"        Issue #7 Intro         ", "=Intro="},
    {"     Kestrum: The BBS law      ", "=ke-bbs="},
    {"   Grey Oriel: Logo Tutorial   ", "=go-tut1="},
    {"Kestrum: Tallow Knave Interview", "=tal-int="},
    {"  Kestrum: Pilgrim Interview   ", "=pi-int="},
    {"     Brask: The Nordic Era     ", "=br-nord="},
    {"  Kestrum: Guitar Tutorial 2   ", "=ke-gtr2="},
    {"   Kestrum: Editor's Choice    ", "=edch-07="},
    {"     Brask: Hirez Reviews      ", "=vgarev7a="},
}};

// Item n's title and marker, n = 1..13.
constexpr std::string_view MenuTitle(int item) {
  return kMenuTable[static_cast<std::size_t>(item - 1)].title;
}
constexpr std::string_view MenuMarker(int item) {
  return kMenuTable[static_cast<std::size_t>(item - 1)].marker;
}

// Every section the reader asks for, in the order the bundled magazine holds
// them: cover, menu, the intro (item 5, where the menu opens), the other
// articles in item order, credits.
inline constexpr std::array<std::string_view, kMenuItems - 1 + 3> kReaderMarkers = {
    kCoverMarker,   kMenuMarker,    MenuMarker(5),  MenuMarker(1),  MenuMarker(2),
    MenuMarker(3),  MenuMarker(6),  MenuMarker(7),  MenuMarker(8),  MenuMarker(9),
    MenuMarker(10), MenuMarker(11), MenuMarker(12), MenuMarker(13), kCreditsMarker,
};

// The pager shows a page on rows 1-24; the cursor waits on row 25.
inline constexpr int kPagerRows = kScreenRows - 1;

// The menu draws display entries 1-9 of its ring on rows 8-16 from column 45,
// entry 5 under the highlight bar on row 12; everything else on the menu
// screen is the painted section.
inline constexpr int kShownTitles = 9;
inline constexpr int kTitleTop = 8;
inline constexpr int kTitleBottom = kTitleTop + kShownTitles - 1;
inline constexpr int kTitleLeft = 45;
inline constexpr int kTitleRight = kTitleLeft + kTitleWidth - 1;
inline constexpr int kBarEntry = 5;
inline constexpr int kBarRow = kTitleTop + kBarEntry - 1;
inline constexpr int kBarBackground = 2;  // green; the other rows are on black
// The foreground of each drawn entry: black on the bar, white beside it,
// fading to green towards both ends.
inline constexpr std::array<int, kShownTitles> kTitleForeground = {2, 10, 15, 15, 0, 15, 15, 10, 2};

namespace magazine_format_checks {

constexpr bool TitlesFitTheirColumns() {
  for (const MenuItem &item : kMenuTable)
    if (item.title.size() != kTitleWidth) return false;
  return kTitleRight <= kScreenColumns && kTitleBottom <= kScreenRows;
}

constexpr bool OnlyQuitLacksAMarker() {
  for (int item = 1; item <= kMenuItems; ++item)
    if (MenuMarker(item).empty() != (item == kQuitItem)) return false;
  return true;
}

constexpr bool MarkersAreDistinct() {
  for (std::size_t i = 0; i < kReaderMarkers.size(); ++i) {
    if (kReaderMarkers[i].empty() || kReaderMarkers[i] == kEndMarker) return false;
    for (std::size_t j = i + 1; j < kReaderMarkers.size(); ++j)
      if (kReaderMarkers[i] == kReaderMarkers[j]) return false;
  }
  return true;
}

static_assert(TitlesFitTheirColumns(), "a title is not 31 characters, or leaves the screen");
static_assert(OnlyQuitLacksAMarker(), "every item but QUIT shows a section");
static_assert(MarkersAreDistinct(), "two sections share a marker, or one is missing");

}  // namespace magazine_format_checks
