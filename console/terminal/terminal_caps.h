// What the terminal can do, decided once at start: from the environment,
// then from the answers to the question asked before the first frame.
// Everything the terminal front-end does differently from one terminal to
// another follows from this one record.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "key_decoder.h"
#include "terminal_render.h"

struct TerminalCaps {
  TerminalColours colours = TerminalColours::k256;
  bool linux_console = false;       // TERM=linux: its own palette and cursor
  bool synchronized_output = false;  // frames as synchronized updates (mode 2026)
  // Colours 0-15 can be set and were read back (OSC 4): cells are drawn in
  // them, set to the DAC's values, and a fade step sets them again.
  bool settable_palette = false;
  // The kitty keyboard protocol: Esc comes as a sequence of its own, so it
  // needs no wait to be told from the start of another key's sequence.
  bool kitty_keys = false;
  // Colours 0-15 as the terminal gave them, set again at the end.
  std::array<std::string, 16> found_palette;
};

// What COLORTERM and TERM say (either may be null).
TerminalCaps CapsFromEnvironment(const char *colorterm, const char *term);
// The question asked at start: DECRQM for mode 2026, the palette's sixteen
// colours, the kitty keyboard flags, then DA1, which every terminal answers
// last. The Linux console, which would print what it does not know of an
// OSC, is asked for the mode alone.
std::string_view QuestionFor(const TerminalCaps &caps);
// Completes the record from what came back before the DA1 answer.
void TakeAnswers(const TerminalAnswers &answers, TerminalCaps &caps);

// What takes the terminal over, and what gives back everything the takeover
// and the frames changed. The second is also written from a signal handler:
// built once, it must live as long as the record it was built from.
std::string TakeBytes(const TerminalCaps &caps);
std::string RestoreBytes(const TerminalCaps &caps);
