// What the terminal can do, decided once at start from its terminfo entry,
// the environment (TERM, COLORTERM, a multiplexer around us) and the locale,
// then completed from the answers to the question asked before the first
// frame, and kept in one place: the takeover, the renderer and the hand-back
// all read it from here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "key_decoder.h"

// How colours reach the terminal: 24-bit; the xterm 256-colour palette; the
// 16 ANSI colours (the terminal's own palette left alone); none, with
// reverse video for light backgrounds; or the Linux console, a palette
// device like the VGA: its 16 colours, with its palette set from the DAC and
// its own cursor set to an underline; or a terminal whose colours 0-15 can
// be set and were read back (OSC 4): the 16 PC colours as SGR 30-37/90-97
// and 40-47, as for 16 colours, with that palette set from the DAC and the
// cursor drawn as in 24-bit colour.
enum class TerminalColours { kTrueColour, k256, k16, kMonochrome, kLinuxConsole, kPalette };

// What a terminfo entry says, as far as the reader needs it. Strings are
// without padding; empty where the entry has none.
struct TerminfoEntry {
  bool found = false;
  int colours = -1;           // colors
  bool rgb = false;           // RGB, or tmux's Tc
  bool erase_in_colour = false;  // bce: an erase fills with the current background
  bool mouse = false;         // kmous: the terminal speaks xterm's mouse protocol
  std::string enter_screen, leave_screen;  // smcup, rmcup
  std::string line_graphics;  // acsc: pairs of a VT100 graphics character and the terminal's
  std::string enter_graphics, leave_graphics, enable_graphics;  // smacs, rmacs, enacs
};

// The entry of this TERM in the terminfo database (not found for none).
TerminfoEntry ReadTerminfo(const char *term);

// Where the reader runs.
struct TerminalSurroundings {
  std::string term, colorterm;  // empty when unset
  bool in_tmux = false;         // TMUX is set
  bool in_screen = false;       // STY is set: GNU screen
  bool kernel_vt = false;  // the terminal is one of the kernel's virtual terminals
  bool utf8 = true;             // the locale's character set is UTF-8
  std::string codeset;          // what the locale calls its character set
};

// The environment and locale of this process, and whether `fd` is a kernel
// virtual terminal. The locale is looked at and left as it was.
TerminalSurroundings ReadSurroundings(int fd);
// Whether a locale's name (en_GB.UTF-8, C.utf8, de_DE.UTF-8@euro) names
// UTF-8: what tells a locale that this machine does not have.
bool NamesUtf8(const std::string &locale);

struct TerminalCaps {
  TerminalColours colours = TerminalColours::k256;
  int terminfo_colours = 256;  // for 16 colours: fewer than 16 means bold for the bright half
  // The margin around the screen can be filled by an erase in its colour;
  // otherwise it is written as blanks.
  bool erase_in_colour = true;
  // UTF-8 out; otherwise never a byte above 0x7F.
  bool utf8 = true;
  std::string codeset;  // the locale's, for the note at the end
  // Without UTF-8: the byte each glyph is sent as, and whether it is taken
  // from the terminal's line-drawing set, which these switch to and back.
  std::array<char, 256> seven_bit{};
  std::array<bool, 256> from_line_graphics{};
  std::string enter_graphics, leave_graphics;
  // Wheel turns arrive as Up and Down (xterm's alternate scroll, mode 1007).
  bool alternate_scroll = false;
  // It was on before the reader started, so it stays on at the end.
  bool alternate_scroll_was_on = false;
  // The palette and kitty keyboard questions may be asked: not of a
  // terminal that would print an OSC it does not know (the Linux console,
  // here or at the far end of ssh, and the monochrome ones of the VT100's
  // kind).
  bool may_ask_more = true;

  // From the answers at start.
  bool synchronized_output = false;  // frames as synchronized updates (mode 2026)
  // Colours 0-15 can be set and were read back whole (OSC 4): cells are
  // drawn in them, set to the DAC's values, and a fade step sets them again.
  bool settable_palette = false;
  // The kitty keyboard protocol: Esc comes as a sequence of its own, so it
  // needs no wait to be told from the start of another key's sequence.
  bool kitty_keys = false;
  // Colours 0-15 as the terminal gave them, set again at the end.
  std::array<std::string, 16> found_palette;

  // The terminfo entry's pieces of the takeover.
  std::string enter_screen, leave_screen, enable_graphics;
  // What takes the terminal over, and what gives back everything the
  // takeover and the frames changed; built by BuildTakeAndRestore from the
  // rest. The second is also written from a signal handler: it changes only
  // while none is armed.
  std::string take, restore;
};

// What turns alternate scroll off again, in `restore` where it was turned on.
constexpr std::string_view kAlternateScrollOff = "\x1b[?1007l";

// The decision itself, pure: what the reader does on this terminal.
TerminalCaps DecideCapabilities(const TerminfoEntry &entry, const TerminalSurroundings &where);

// The question asked at start: DECRQM for alternate scroll (where it is
// used) and mode 2026, the palette's sixteen colours and the kitty keyboard
// flags (where they may be asked), then DA1, which every terminal answers
// last.
std::string QuestionFor(const TerminalCaps &caps);
// Completes the record from what came back before the DA1 answer, and
// builds its take and restore again.
void TakeAnswers(const TerminalAnswers &answers, TerminalCaps &caps);
// The one place that makes `take` and `restore` from the rest of the record.
void BuildTakeAndRestore(TerminalCaps &caps);

// An xterm-like terminal of these colours in a UTF-8 locale (for the
// palette path: one that answered all sixteen colours): for tests and
// benchmarks of the renderer.
TerminalCaps CapabilitiesWithColours(TerminalColours colours);

// The ASCII character that stands in for a code page 437 glyph where the
// terminal cannot show the glyph itself: a letter without its accent, a
// line as - | +, a shade or block as a character of about its weight.
char AsciiStandIn(std::uint8_t byte);
