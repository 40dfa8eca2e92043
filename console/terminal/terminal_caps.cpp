#include "terminal_caps.h"

#include <cstring>

#include "terminal_modes.h"

namespace {

constexpr std::string_view kAskEverything =
    "\x1b[?2026$p"
    "\x1b]4;0;?\x1b\\\x1b]4;1;?\x1b\\\x1b]4;2;?\x1b\\\x1b]4;3;?\x1b\\"
    "\x1b]4;4;?\x1b\\\x1b]4;5;?\x1b\\\x1b]4;6;?\x1b\\\x1b]4;7;?\x1b\\"
    "\x1b]4;8;?\x1b\\\x1b]4;9;?\x1b\\\x1b]4;10;?\x1b\\\x1b]4;11;?\x1b\\"
    "\x1b]4;12;?\x1b\\\x1b]4;13;?\x1b\\\x1b]4;14;?\x1b\\\x1b]4;15;?\x1b\\"
    "\x1b[?u"
    "\x1b[c";

}  // namespace

TerminalCaps CapsFromEnvironment(const char *colorterm, const char *term) {
  TerminalCaps caps;
  caps.colours = TerminalColoursFor(colorterm, term);
  caps.linux_console = term && std::strcmp(term, "linux") == 0;
  return caps;
}

std::string_view QuestionFor(const TerminalCaps &caps) {
  return caps.linux_console ? kAskSynchronizedOutput : kAskEverything;
}

void TakeAnswers(const TerminalAnswers &answers, TerminalCaps &caps) {
  caps.synchronized_output = answers.synchronized_output == 1 || answers.synchronized_output == 2;
  if (caps.linux_console) return;
  bool all = true;
  for (const std::string &entry : answers.palette) all = all && !entry.empty();
  // Only a palette read back whole can be given back whole.
  caps.settable_palette = all;
  if (all) {
    caps.found_palette = answers.palette;
    caps.colours = TerminalColours::kPalette;
  }
  caps.kitty_keys = answers.keyboard_flags >= 0;
}

std::string TakeBytes(const TerminalCaps &caps) {
  std::string bytes(kTakeModes);
  if (caps.linux_console) bytes += kTakeLinuxConsole;
  // After the switch to the alternate screen: kitty keeps a keyboard mode
  // for each screen.
  if (caps.kitty_keys) bytes += kPushKittyKeys;
  return bytes;
}

std::string RestoreBytes(const TerminalCaps &caps) {
  std::string bytes;
  if (caps.kitty_keys) bytes += kPopKittyKeys;  // still on the alternate screen
  bytes += kRestoreModes;
  if (caps.linux_console) bytes += kRestoreLinuxConsole;
  if (caps.settable_palette) {
    // The terminal's own colours, then the ones it showed at start, which a
    // theme may have set apart from those.
    bytes += kResetPalette;
    for (std::size_t n = 0; n < caps.found_palette.size(); ++n)
      bytes += "\x1b]4;" + std::to_string(n) + ";" + caps.found_palette[n] + "\x1b\\";
  }
  return bytes;
}
