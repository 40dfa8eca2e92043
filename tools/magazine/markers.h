// The section markers that the reader asks for. The tools keep their own copy
// so that they need not link the reader; a test compares it with the menu's.
#pragma once

#include <array>
#include <string_view>

// The fifteen markers, in the order the magazine's sources put them.
inline constexpr std::array<std::string_view, 15> kReaderMarkers = {
    "=Cover=",    "=Menu=",    "=Intro=",   "=ke-lite=",  "=go-hc=",
    "=lab-iron=", "=ke-bbs=",  "=go-tut1=", "=tal-int=",  "=pi-int=",
    "=br-nord=",  "=ke-gtr2=", "=edch-07=", "=vgarev7a=", "=Credits=",
};

// The section that the menu paints behind its titles; the others go to the pager.
inline constexpr std::string_view kMenuMarker = "=Menu=";

// The line that ends a section.
inline constexpr std::string_view kEndMarker = "=End=";
