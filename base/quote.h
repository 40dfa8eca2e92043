// Names and values that came from outside (a file name, an option's value, a
// word typed on the command line, a library's message that may hold one) as
// every program of the package writes them into a message. Written raw, a
// name holding ESC ] 0 ; ... BEL, ESC [ 2 J, a CR or the C1 CSI would retitle,
// clear or recolour the user's terminal; quoted, it is a shell word the user
// could type back, with every byte that is not printable UTF-8 written as an
// escape: 'a'$'\033''[2J', 'it'\''s', ''$'\302\233'.
#pragma once

#include <string>
#include <string_view>

enum class Quoting {
  kAlways,      // always in quotes, as coreutils names a file in prose
  kWhenNeeded,  // bare when it is a plain word (a FILE:LINE: prefix)
  kEscapesOnly, // no quotes, each such byte as \xNN (a library's sentence)
};

// The text as it may reach a terminal: no byte below 0x20, no DEL, no C1
// control and no byte of invalid UTF-8 survives as itself.
std::string Quoted(std::string_view text, Quoting quoting = Quoting::kAlways);
