// The terminal's side of taking over and handing back: the modes set and
// reset, the question asked at start, and the screen shown instead of the
// reader's. Pure, so that tests can read them without a terminal.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

// What takes the terminal over and gives it back depends on the terminal:
// TerminalCaps (terminal_caps.h) holds both.

// Synchronized output (mode 2026): a frame between these is shown at once.
constexpr std::string_view kBeginFrame = "\x1b[?2026h";
constexpr std::string_view kEndFrame = "\x1b[?2026l";
// What closes a frame cut off in the middle (by a signal that ends the
// reader there): CAN ends whatever control sequence it had begun.
constexpr std::string_view kCancelFrame = "\x18";
constexpr std::string_view kCancelSynchronizedFrame = "\x18\x1b[?2026l";

// The pieces of the question asked at start (QuestionFor in
// terminal_caps.h): is alternate scroll (mode 1007) on already, does the
// terminal know mode 2026 (both DECRQM), the kitty keyboard flags, and then
// its primary device attributes (DA1), which every terminal answers: an
// answer to DA1 that comes first says the others will get none.
constexpr std::string_view kAskAlternateScroll = "\x1b[?1007$p";
constexpr std::string_view kAskSynchronizedOutputMode = "\x1b[?2026$p";
constexpr std::string_view kAskKittyKeys = "\x1b[?u";
constexpr std::string_view kAskDeviceAttributes = "\x1b[c";
// How long the answers may take before the first frame.
constexpr int kAnswerWaitMs = 100;

// The kitty keyboard protocol: "disambiguate escape codes" pushed on the
// terminal's stack of keyboard modes, and popped.
constexpr std::string_view kPushKittyKeys = "\x1b[>1u";
constexpr std::string_view kPopKittyKeys = "\x1b[<u";
// OSC 104: colours 0-15 back to the terminal's own.
constexpr std::string_view kResetPalette = "\x1b]104\x1b\\";

// Raw input: bytes as typed, no echo, no signals from Ctrl-C or Ctrl-Z, no
// flow control, CR kept as CR. Output processing is left alone.
void MakeRaw(termios &modes);
// The xterm window operation that asks for a text area of this size.
std::string ResizeRequest(int columns, int rows);

// What a terminal smaller than the screen says, cut at word boundaries into
// lines of at most `columns` characters. The size needed comes first, so it
// shows on the smallest terminal.
std::vector<std::string> SizeMessageLines(int columns, int rows);
// Those lines centred on a cleared terminal; a synchronized update when
// `synchronized`.
void AppendSizeMessage(int columns, int rows, bool synchronized, std::string &out);
