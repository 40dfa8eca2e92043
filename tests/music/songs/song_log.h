// A song as the chip hears it: every register write of AdPlug's HSC player,
// tick by tick, on a chip that only writes them down. No emulator is
// involved, so the log changes only when the song or the player does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The log of the song's first ticks. One line per tick:
//
//   0042 18.2 b3<-00 a3<-6b b3<-2d
//
// the tick (from 0), the refresh rate the player asks for after it, then the
// writes in order as register<-value in hex; "init" where the player resets
// the chip and "wrap" at the tick where play goes back to position 0 for the
// first time. The writes of the load come first, on a line of their own.
std::string SongLog(const std::uint8_t *song, std::size_t size, int ticks);

// The log of built-in song number's first minute (1092 ticks at 18.2 a
// second), with a header that names it.
std::string BuiltInSongLog(int number);
