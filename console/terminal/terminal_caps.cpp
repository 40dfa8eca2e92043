#include "terminal_caps.h"

#include <langinfo.h>
#include <linux/kd.h>
#include <sys/ioctl.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "terminal_modes.h"

namespace {

// Every ASCII byte is itself, DEL aside; the rest of the code page as what
// it looks most like.
constexpr std::string_view kStandIns =
    " oov***oooomfdd*><|!PS_|^v><L-^v"
    " !\"#$%&'()*+,-./0123456789:;<=>?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
    "aiounNao?--24!<>"
    ".:#|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#_[]\""
    "aBGpSsutFTOd8fen"
    "=+><()/~o..vn2# ";
static_assert(kStandIns.size() == 256);

// The glyphs that the VT100's line-drawing set has too, by that set's
// character: the lines, corners, tees and crossing, single and double
// alike, and the middle shade as its checkerboard.
struct LineGlyphs {
  char vt100;
  std::string_view bytes;
};
constexpr LineGlyphs kLineGlyphs[] = {
    {'q', "\xC4\xCD"},
    {'x', "\xB3\xBA"},
    {'l', "\xDA\xC9\xD5\xD6"},
    {'k', "\xBF\xBB\xB8\xB7"},
    {'m', "\xC0\xC8\xD4\xD3"},
    {'j', "\xD9\xBC\xBE\xBD"},
    {'t', "\xC3\xCC\xC6\xC7"},
    {'u', "\xB4\xB9\xB5\xB6"},
    {'w', "\xC2\xCB\xD1\xD2"},
    {'v', "\xC1\xCA\xCF\xD0"},
    {'n', "\xC5\xCE\xD8\xD7"},
    {'a', "\xB1"},
};

// The bytes that take the terminal over and give it back, apart from what
// its terminfo entry adds: terminal cursor hidden, autowrap off (so that the
// bottom-right cell cannot scroll).
constexpr std::string_view kHideCursorNoWrap = "\x1b[?25l\x1b[?7l";
// The alternate screen is cleared before it is left: where the terminal has
// none, or ignores it (GNU screen with altscreen off), nothing of the
// reader's screen stays behind on the shell's.
constexpr std::string_view kResetAndClear = "\x1b[0m\x1b[H\x1b[2J";
constexpr std::string_view kShowCursorWrap = "\x1b[?25h\x1b[?7h";
constexpr std::string_view kAlternateScrollOn = "\x1b[?1007h";
// An xterm-like terminal whose TERM this machine has no entry for.
constexpr std::string_view kEnterScreen = "\x1b[?1049h";
constexpr std::string_view kLeaveScreen = "\x1b[?1049l";
// The Linux console: its cursor shape set to an underline (the VGA's), and
// given back with its palette.
constexpr std::string_view kTakeLinuxConsole = "\x1b[?2c";
constexpr std::string_view kRestoreLinuxConsole = "\x1b]R\x1b[?0c";

bool StartsWith(const std::string &s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

// A VT100 graphics character as the terminal's acsc names it; 0 if it has none.
char TerminalGraphic(const std::string &acsc, char vt100) {
  for (std::size_t i = 0; i + 1 < acsc.size(); i += 2)
    if (acsc[i] == vt100) return acsc[i + 1];
  return 0;
}

}  // namespace

char AsciiStandIn(std::uint8_t byte) { return kStandIns[byte]; }

TerminalSurroundings ReadSurroundings(int fd) {
  TerminalSurroundings where;
  auto get = [](const char *name) {
    const char *value = std::getenv(name);
    return std::string(value ? value : "");
  };
  where.term = get("TERM");
  where.colorterm = get("COLORTERM");
  where.in_tmux = !get("TMUX").empty();
  where.in_screen = !get("STY").empty();
  // Only a kernel virtual terminal has a keyboard type.
  char keyboard = 0;
  where.kernel_vt = ioctl(fd, KDGKBTYPE, &keyboard) == 0;
  // The user's locale, as the C library would take it, then back as it was.
  const char *was = std::setlocale(LC_CTYPE, nullptr);
  const std::string before = was ? was : "C";
  if (std::setlocale(LC_CTYPE, "")) {
    where.codeset = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, before.c_str());
    where.utf8 = where.codeset == "UTF-8";
    return where;
  }
  // A locale this machine does not have (not generated, in a container, or
  // over ssh from elsewhere): its name is all there is to go by.
  std::string name;
  for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (name = get(variable); !name.empty()) break;
  where.utf8 = NamesUtf8(name);
  where.codeset = where.utf8 ? "UTF-8" : "ANSI_X3.4-1968";
  return where;
}

bool NamesUtf8(const std::string &locale) {
  std::string lower;
  for (char c : locale) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  const std::size_t dot = lower.find('.');
  if (dot == std::string::npos) return false;
  const std::string codeset = lower.substr(dot + 1, lower.find('@') == std::string::npos ? std::string::npos
                                                                                          : lower.find('@') - dot - 1);
  return codeset == "utf-8" || codeset == "utf8";
}

TerminalCaps DecideCapabilities(const TerminfoEntry &entry, const TerminalSurroundings &where) {
  TerminalCaps caps;
  // TERM=linux inside a multiplexer, or over ssh into a terminal emulator,
  // is no console whose palette could be set.
  const bool linux_console = where.term == "linux" && where.kernel_vt && !where.in_tmux && !where.in_screen;
  const bool tmux = where.in_tmux || StartsWith(where.term, "tmux");
  const bool gnu_screen = where.in_screen || (StartsWith(where.term, "screen") && !where.in_tmux);
  const bool announces_rgb = where.colorterm == "truecolor" || where.colorterm == "24bit" || entry.rgb ||
                             entry.colours >= 1 << 24;
  caps.terminfo_colours = entry.found ? entry.colours : 256;
  if (linux_console) {
    caps.colours = TerminalColours::kLinuxConsole;
  } else if (gnu_screen) {
    // Screen draws 256 colours whatever its TERM says, and none at all for a
    // 24-bit code: an inherited COLORTERM must not count there.
    caps.colours = TerminalColours::k256;
  } else if (tmux) {
    // tmux draws 256 colours, or 24-bit ones as its outer terminal allows.
    caps.colours = announces_rgb ? TerminalColours::kTrueColour : TerminalColours::k256;
  } else if (announces_rgb) {
    caps.colours = TerminalColours::kTrueColour;
  } else if (!entry.found || entry.colours >= 256) {
    caps.colours = TerminalColours::k256;
  } else if (entry.colours >= 8) {
    caps.colours = TerminalColours::k16;
  } else {
    caps.colours = TerminalColours::kMonochrome;
  }
  caps.erase_in_colour = entry.found && entry.erase_in_colour;
  caps.utf8 = where.utf8;
  caps.codeset = where.codeset;

  for (int b = 0; b < 256; ++b) caps.seven_bit[static_cast<std::size_t>(b)] = AsciiStandIn(static_cast<std::uint8_t>(b));
  // The console draws no line-drawing set in its UTF-8 mode, the kernel's
  // default, whatever its terminfo entry says.
  const bool graphics = !caps.utf8 && !linux_console && !entry.enter_graphics.empty() &&
                        !entry.leave_graphics.empty();
  if (graphics) {
    for (const LineGlyphs &set : kLineGlyphs) {
      const char drawn = TerminalGraphic(entry.line_graphics, set.vt100);
      if (drawn == 0) continue;
      for (char byte : set.bytes) {
        const auto b = static_cast<std::uint8_t>(byte);
        caps.seven_bit[b] = drawn;
        caps.from_line_graphics[b] = true;
      }
    }
    caps.enter_graphics = entry.enter_graphics;
    caps.leave_graphics = entry.leave_graphics;
  }

  caps.alternate_scroll = !linux_console && (!entry.found || entry.mouse);
  caps.enter_screen = entry.found ? entry.enter_screen : std::string(kEnterScreen);
  caps.leave_screen = entry.found ? entry.leave_screen : std::string(kLeaveScreen);
  if (!caps.enter_graphics.empty()) caps.enable_graphics = entry.enable_graphics;
  // The console prints what it does not know of an OSC, here or at the far
  // end of ssh; so do terminals of the VT100's kind, whose entries name no
  // colours (whatever an inherited COLORTERM says).
  const bool far_console = where.term == "linux" && !where.in_tmux && !where.in_screen;
  const bool colourless = entry.found && entry.colours < 8 && !tmux && !gnu_screen;
  caps.may_ask_more = !linux_console && !far_console && !colourless;
  BuildTakeAndRestore(caps);
  return caps;
}

void BuildTakeAndRestore(TerminalCaps &caps) {
  const bool any_graphics = !caps.enter_graphics.empty();
  // Never asked more, so its colours stay the console's after the answers.
  const bool linux_console = caps.colours == TerminalColours::kLinuxConsole;
  caps.take = caps.enter_screen + std::string(kHideCursorNoWrap);
  if (any_graphics) caps.take += caps.enable_graphics;
  if (caps.alternate_scroll) caps.take += kAlternateScrollOn;
  if (linux_console) caps.take += kTakeLinuxConsole;
  // After the switch to the alternate screen: kitty keeps a keyboard mode
  // for each screen.
  if (caps.kitty_keys) caps.take += kPushKittyKeys;

  caps.restore.clear();
  if (caps.kitty_keys) caps.restore += kPopKittyKeys;  // still on the alternate screen
  caps.restore += kResetAndClear;
  if (any_graphics) caps.restore += caps.leave_graphics;
  caps.restore += kShowCursorWrap;
  // Alternate scroll that was on before stays on: only what the reader
  // changed is given back.
  if (caps.alternate_scroll && !caps.alternate_scroll_was_on) caps.restore += kAlternateScrollOff;
  caps.restore += caps.leave_screen;
  if (linux_console) caps.restore += kRestoreLinuxConsole;
  if (caps.settable_palette) {
    // The terminal's own colours, then the ones it showed at start, which a
    // theme may have set apart from those.
    caps.restore += kResetPalette;
    for (std::size_t n = 0; n < caps.found_palette.size(); ++n)
      caps.restore += "\x1b]4;" + std::to_string(n) + ";" + caps.found_palette[n] + "\x1b\\";
  }
}

std::string QuestionFor(const TerminalCaps &caps) {
  std::string question;
  if (caps.alternate_scroll) question += kAskAlternateScroll;
  question += kAskSynchronizedOutputMode;
  if (caps.may_ask_more) {
    for (int n = 0; n < 16; ++n) question += "\x1b]4;" + std::to_string(n) + ";?\x1b\\";
    question += kAskKittyKeys;
  }
  question += kAskDeviceAttributes;
  return question;
}

void TakeAnswers(const TerminalAnswers &answers, TerminalCaps &caps) {
  caps.synchronized_output = answers.synchronized_output == 1 || answers.synchronized_output == 2;
  caps.alternate_scroll_was_on = answers.alternate_scroll == 1 || answers.alternate_scroll == 3;
  if (caps.may_ask_more) {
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
  BuildTakeAndRestore(caps);
}

TerminalCaps CapabilitiesWithColours(TerminalColours colours) {
  TerminfoEntry xterm;
  xterm.found = true;
  xterm.colours = colours == TerminalColours::k16 ? 16 : colours == TerminalColours::kMonochrome ? -1 : 256;
  xterm.rgb = colours == TerminalColours::kTrueColour;
  xterm.erase_in_colour = true;
  xterm.mouse = true;
  xterm.enter_screen = kEnterScreen;
  xterm.leave_screen = kLeaveScreen;
  TerminalSurroundings where;
  where.term = colours == TerminalColours::kLinuxConsole ? "linux" : "xterm-256color";
  where.kernel_vt = colours == TerminalColours::kLinuxConsole;
  where.codeset = "UTF-8";
  if (colours != TerminalColours::kPalette) return DecideCapabilities(xterm, where);
  TerminalCaps caps = DecideCapabilities(xterm, where);
  TerminalAnswers answers;
  for (int n = 0; n < 16; ++n) answers.palette[static_cast<std::size_t>(n)] = "rgb:0000/0000/0000";
  answers.device_attributes = true;
  TakeAnswers(answers, caps);
  return caps;
}
