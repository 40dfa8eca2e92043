// The terminal's side of taking over and handing back: the modes set and
// reset, and the screens shown instead of the reader's. Pure, so that tests
// can read them without a terminal.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

// Alternate screen, terminal cursor hidden, autowrap off (so that the
// bottom-right cell cannot scroll).
constexpr std::string_view kTakeModes = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// Undoes kTakeModes and anything a frame may have left: synchronized update
// ended, colours reset, cursor shown in its own style, autowrap on, normal
// screen back. Also written from the crash handler, hence a constant.
constexpr std::string_view kRestoreModes = "\x1b[?2026l\x1b[0m\x1b[?25h\x1b[0 q\x1b[?7h\x1b[?1049l";

// The Linux console: its cursor shape set to an underline (the VGA's), and
// given back with its palette. The reset is written from the crash handler
// too, hence a constant.
constexpr std::string_view kTakeLinuxConsole = "\x1b[?2c";
constexpr std::string_view kRestoreLinuxConsole = "\x1b]R\x1b[?0c";

// Raw input: bytes as typed, no echo, no signals from Ctrl-C or Ctrl-Z, no
// flow control, CR kept as CR. Output processing is left alone.
void MakeRaw(termios &modes);
// The xterm window operation that asks for a text area of this size.
std::string ResizeRequest(int columns, int rows);
// The message a terminal smaller than the screen shows, centred on it, as one
// synchronized update that clears the rest.
void AppendSizeMessage(int columns, int rows, std::string &out);
