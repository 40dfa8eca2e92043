#include "terminal_render.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cp437.h"
#include "terminal_modes.h"

namespace {

// Unchanged cells shorter than this between two changed ones are sent again
// rather than skipped with a cursor move, which costs about as much.
constexpr int kBridge = 4;

void AppendNumber(unsigned value, std::string &out) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out.push_back(digits[--n]);
}

void AppendCursorMove(int row, int column, std::string &out) {
  out += "\x1b[";
  AppendNumber(static_cast<unsigned>(row), out);
  out.push_back(';');
  AppendNumber(static_cast<unsigned>(column), out);
  out.push_back('H');
}

// Glyphs that draw no pixel of their foreground (blank, NUL, 0xFF) and the
// full block, which hides its background. Where a colour cannot be seen, a
// fade or a colour change that touches only it changes nothing on screen.
bool ShowsNoForeground(std::uint8_t glyph) { return glyph == 0x00 || glyph == 0x20 || glyph == 0xFF; }
bool ShowsNoBackground(std::uint8_t glyph) { return glyph == 0xDB; }

constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int NearestCubeStep(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i)
    if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
  return best;
}

int Distance(int r1, int g1, int b1, int r2, int g2, int b2) {
  return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

}  // namespace

TerminalColours TerminalColoursFor(const char *colorterm, const char *term) {
  if (term && std::strcmp(term, "linux") == 0) return TerminalColours::kLinuxConsole;
  if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
    return TerminalColours::kTrueColour;
  if (term && std::strstr(term, "direct")) return TerminalColours::kTrueColour;
  return TerminalColours::k256;
}

int Nearest256(Rgb colour) {
  const int r = colour >> 16 & 0xFF, g = colour >> 8 & 0xFF, b = colour & 0xFF;
  const int cr = NearestCubeStep(r), cg = NearestCubeStep(g), cb = NearestCubeStep(b);
  const int cube = 16 + 36 * cr + 6 * cg + cb;
  const int cube_distance = Distance(r, g, b, kCubeLevels[cr], kCubeLevels[cg], kCubeLevels[cb]);
  // The grey ramp 232-255 runs 8, 18, ..., 238.
  int step = ((r + g + b) / 3 - 8 + 5) / 10;
  step = step < 0 ? 0 : step > 23 ? 23 : step;
  const int grey = 8 + 10 * step;
  return Distance(r, g, b, grey, grey, grey) < cube_distance ? 232 + step : cube;
}

int LinuxConsoleIndex(int colour) { return (colour & 0b1010) | (colour & 1) << 2 | (colour >> 2 & 1); }

std::uint32_t TerminalRenderer::ColourCode(DacEntry entry) const {
  const Rgb rgb = DacToRgb(entry);
  return depth_ == TerminalColours::kTrueColour ? rgb : static_cast<std::uint32_t>(Nearest256(rgb));
}

void TerminalRenderer::SetOrigin(int left, int top) {
  left_ = left;
  top_ = top;
  invalid_ = true;
}

void TerminalRenderer::AppendPen(const Look &look, std::string &out) {
  // A colour the cell does not show is whatever the pen holds already.
  const std::uint32_t want_fg = look.fg == kUnseen && pen_.known ? pen_.fg : look.fg;
  const std::uint32_t want_bg = look.bg == kUnseen && pen_.known ? pen_.bg : look.bg;
  if (pen_.known && pen_.fg == want_fg && pen_.bg == want_bg && pen_.underline == look.underline) return;
  out += "\x1b[";
  bool first = true;
  auto separate = [&] {
    if (!first) out.push_back(';');
    first = false;
  };
  auto colour = [&](const char *selector, std::uint32_t code) {
    separate();
    out += selector;
    if (depth_ == TerminalColours::kTrueColour) {
      out += ";2;";
      AppendNumber(code >> 16 & 0xFF, out);
      out.push_back(';');
      AppendNumber(code >> 8 & 0xFF, out);
      out.push_back(';');
      AppendNumber(code & 0xFF, out);
    } else {
      out += ";5;";
      AppendNumber(code, out);
    }
  };
  if (!pen_.known) {
    separate();
    out.push_back('0');
  }
  if (!pen_.known ? look.underline : pen_.underline != look.underline) {
    separate();
    out += look.underline ? "4" : "24";
  }
  // After the "0" of an unknown pen an unseen colour is the terminal's own.
  if (want_fg != kUnseen && (!pen_.known || pen_.fg != want_fg)) colour("38", want_fg);
  if (want_bg != kUnseen && (!pen_.known || pen_.bg != want_bg)) colour("48", want_bg);
  out.push_back('m');
  pen_ = Pen{true, look.underline, want_fg, want_bg};
}

// SGR 30-37 and 40-47 name the console's palette entries 0-7, bold the
// bright half for the foreground. The reader never uses bright backgrounds.
void TerminalRenderer::AppendLinuxPen(const Look &look, std::string &out) {
  if (pen_.known && pen_.fg == look.fg && pen_.bg == look.bg) return;
  const int fg = LinuxConsoleIndex(static_cast<int>(look.fg)), bg = LinuxConsoleIndex(static_cast<int>(look.bg));
  out += fg >= 8 ? "\x1b[0;1;3" : "\x1b[0;3";
  out.push_back(static_cast<char>('0' + (fg & 7)));
  out += ";4";
  out.push_back(static_cast<char>('0' + (bg & 7)));
  out.push_back('m');
  pen_ = Pen{true, false, look.fg, look.bg};
}

// SGR 30-37 and 90-97 name palette entries 0-15 for the foreground, 40-47
// entries 0-7 for the background; only what changed is sent.
void TerminalRenderer::AppendIndexedPen(const Look &look, std::string &out) {
  if (pen_.known && pen_.fg == look.fg && pen_.bg == look.bg && pen_.underline == look.underline) return;
  const int fg = LinuxConsoleIndex(static_cast<int>(look.fg)), bg = LinuxConsoleIndex(static_cast<int>(look.bg));
  out += "\x1b[";
  bool first = true;
  auto separate = [&] {
    if (!first) out.push_back(';');
    first = false;
  };
  if (!pen_.known) {
    separate();
    out.push_back('0');
  }
  if (!pen_.known ? look.underline : pen_.underline != look.underline) {
    separate();
    out += look.underline ? "4" : "24";
  }
  if (!pen_.known || pen_.fg != look.fg) {
    separate();
    out += fg >= 8 ? "9" : "3";
    out.push_back(static_cast<char>('0' + (fg & 7)));
  }
  if (!pen_.known || pen_.bg != look.bg) {
    separate();
    out.push_back('4');
    out.push_back(static_cast<char>('0' + (bg & 7)));
  }
  out.push_back('m');
  pen_ = Pen{true, look.underline, look.fg, look.bg};
}

// All 16 entries whenever any of them changed: a fade step is 16 short
// sequences, whatever the screen holds. The Linux console's own ESC ] P, or
// OSC 4 elsewhere.
void TerminalRenderer::AppendPalette(const ScreenState &screen, std::string &out) {
  std::array<Rgb, 16> palette{};
  for (int c = 0; c < 16; ++c) {
    palette[static_cast<std::size_t>(LinuxConsoleIndex(c))] = DacToRgb(screen.dac[DacIndexOfColour(c)]);
  }
  if (palette_known_ && palette == palette_) return;
  static constexpr char kHex[] = "0123456789abcdef";
  const bool linux_console = depth_ == TerminalColours::kLinuxConsole;
  for (int n = 0; n < 16; ++n) {
    const Rgb rgb = palette[static_cast<std::size_t>(n)];
    if (linux_console) {
      out += "\x1b]P";
      out.push_back(kHex[n]);
      for (int shift = 20; shift >= 0; shift -= 4) out.push_back(kHex[rgb >> shift & 0xF]);
      continue;
    }
    out += "\x1b]4;";
    AppendNumber(static_cast<unsigned>(n), out);
    out += ";rgb:";
    for (int shift = 16; shift >= 0; shift -= 8) {
      out.push_back(kHex[rgb >> (shift + 4) & 0xF]);
      out.push_back(kHex[rgb >> shift & 0xF]);
      if (shift > 0) out.push_back('/');
    }
    out += "\x1b\\";
  }
  // xterm shows the cells in their new colours only once something other
  // than an OSC follows: a cursor move, which changes nothing else.
  if (!linux_console) AppendCursorMove(top_ + 1, left_ + 1, out);
  palette_ = palette;
  palette_known_ = true;
}

// Where the rows of a band at the top moved up or down by one row since the
// last frame (the pager moving a line), the terminal moves them itself: a
// scroll region over the band and a line feed at its foot or a reverse index
// at its head. The row that comes in is then sent whole, since what a
// terminal fills it with differs. Rows are compared in the model: with the
// same colours and no cursor on them, equal cells look equal. Fills in which
// row of the last frame each row now stands over (-1: none).
void TerminalRenderer::ScrollWhereRowsMoved(const ScreenState &screen, std::array<int, kScreenRows> &was,
                                    std::string &out) {
  for (int r = 0; r < kScreenRows; ++r) was[static_cast<std::size_t>(r)] = r;
  // A scroll costs about as much as a short row; it must save more.
  constexpr int kRowsToGain = 3;
  int unmoved = 0;
  for (int r = 0; r < kScreenRows; ++r) unmoved += SameRow(screen, r, r);
  int best = unmoved + kRowsToGain, best_bottom = -1, best_shift = 0;
  for (int bottom = kScreenRows - 1; bottom >= kScreenRows - 2; --bottom) {
    int below = 0;
    for (int r = bottom + 1; r < kScreenRows; ++r) below += SameRow(screen, r, r);
    for (int shift : {1, -1}) {
      int matched = below;
      for (int r = 0; r <= bottom; ++r) {
        const int from = r + shift;
        if (from >= 0 && from <= bottom) matched += SameRow(screen, r, from);
      }
      if (matched > best) {
        best = matched;
        best_bottom = bottom;
        best_shift = shift;
      }
    }
  }
  if (best_bottom < 0) return;
  const int head = top_ + 1, foot = top_ + best_bottom + 1;
  out += "\x1b[";
  AppendNumber(static_cast<unsigned>(head), out);
  out.push_back(';');
  AppendNumber(static_cast<unsigned>(foot), out);
  out.push_back('r');
  AppendCursorMove(best_shift > 0 ? foot : head, left_ + 1, out);
  out += best_shift > 0 ? "\n" : "\x1bM";
  out += "\x1b[r";
  // No look has this colour, so every cell of the row that came in is sent.
  static constexpr std::uint32_t kNotKnown = kUnseen - 1;
  std::array<Look, kScreenColumns> unknown;
  unknown.fill(Look{0, false, kNotKnown, kNotKnown});
  // The rows' storage stays put; which row holds which moves.
  auto first = sent_rows_.begin(), last = sent_rows_.begin() + best_bottom + 1;
  if (best_shift > 0)
    std::rotate(first, first + 1, last);
  else
    std::rotate(first, last - 1, last);
  Sent(best_shift > 0 ? best_bottom : 0) = unknown;
  for (int r = 0; r <= best_bottom; ++r) {
    const int from = r + best_shift;
    was[static_cast<std::size_t>(r)] = from >= 0 && from <= best_bottom ? from : -1;
  }
}

// Row `now` of the screen looks as row `then` of the last frame did: the
// same cells, and the cursor on neither or on the same column of both. The
// colours must be the same, which the caller sees to.
bool TerminalRenderer::SameRow(const ScreenState &screen, int now, int then) const {
  const bool cursor_now = screen.row == now + 1, cursor_then = last_.row == then + 1;
  if (cursor_now != cursor_then || (cursor_now && screen.column != last_.column)) return false;
  return std::memcmp(&screen.cells[static_cast<std::size_t>(now)], &last_.cells[static_cast<std::size_t>(then)],
                     sizeof screen.cells[0]) == 0;
}

void TerminalRenderer::Render(const ScreenState &screen, std::string &out) {
  if (!invalid_ && have_last_ && SameLook(screen, last_)) return;
  const bool linux_console = depth_ == TerminalColours::kLinuxConsole;
  const bool palette_device = PaletteDevice();
  std::uint32_t fg[16], bg[8];
  for (int c = 0; c < 16; ++c)
    fg[c] = palette_device ? static_cast<std::uint32_t>(c) : ColourCode(screen.dac[DacIndexOfColour(c)]);
  for (int c = 0; c < 8; ++c) bg[c] = fg[c];

  const std::size_t start = out.size();
  // The Linux console's cursor, which is the reader's, stays out of sight
  // while the frame is drawn.
  if (linux_console)
    out += "\x1b[?25l";
  else if (synchronized_)
    out += kBeginFrame;
  const std::size_t empty_size = out.size();
  const bool full = invalid_;
  if (full) {
    out += "\x1b[0m\x1b[2J";
    pen_.known = false;
    palette_known_ = false;
    invalid_ = false;
  }
  if (palette_device) AppendPalette(screen, out);

  // What each row stood over in the last frame. Where the colours are the
  // same, a row equal to that one was sent as it looks now.
  const bool same_colours = !full && have_last_ && screen.dac == last_.dac;
  std::array<int, kScreenRows> was{};
  std::array<bool, kScreenRows> as_sent{};
  if (same_colours) {
    ScrollWhereRowsMoved(screen, was, out);
    for (int r = 0; r < kScreenRows; ++r)
      as_sent[static_cast<std::size_t>(r)] = was[static_cast<std::size_t>(r)] >= 0 &&
                                             SameRow(screen, r, was[static_cast<std::size_t>(r)]);
  }
  last_ = screen;
  have_last_ = true;

  std::array<Look, kScreenColumns> looks;
  for (int r = 0; r < kScreenRows; ++r) {
    if (as_sent[static_cast<std::size_t>(r)]) continue;
    const auto &row = screen.cells[r];
    for (int c = 0; c < kScreenColumns; ++c) {
      const Cell cell = row[c];
      // The Linux console's cursor is its own. A palette device's colours
      // are palette entries that no fade changes, so it has no unseen ones
      // to leave out.
      const bool cursor = !linux_console && r + 1 == screen.row && c + 1 == screen.column;
      const bool unseen_fg = !palette_device && !cursor && ShowsNoForeground(cell.glyph);
      const bool unseen_bg = !palette_device && ShowsNoBackground(cell.glyph);
      looks[c] = Look{cell.glyph, cursor, unseen_fg ? kUnseen : fg[cell.attribute & 0x0F],
                      unseen_bg ? kUnseen : bg[cell.attribute >> 4 & 0x07]};
    }
    auto &sent = Sent(r);
    auto changed = [&](int c) { return full || !(looks[c] == sent[c]); };
    int c = 0;
    while (c < kScreenColumns) {
      if (!changed(c)) {
        ++c;
        continue;
      }
      AppendCursorMove(top_ + r + 1, left_ + c + 1, out);
      int end = c;  // one past the run
      while (end < kScreenColumns) {
        if (changed(end)) {
          ++end;
          continue;
        }
        int next = end;
        while (next < kScreenColumns && next - end < kBridge && !changed(next)) ++next;
        if (next < kScreenColumns && next - end < kBridge && changed(next))
          end = next;
        else
          break;
      }
      for (; c < end; ++c) {
        if (linux_console)
          AppendLinuxPen(looks[c], out);
        else if (palette_device)
          AppendIndexedPen(looks[c], out);
        else
          AppendPen(looks[c], out);
        out += Cp437Utf8(looks[c].glyph);
        sent[c] = looks[c];
      }
    }
  }

  if (linux_console) {
    if (out.size() == empty_size && cursor_column_ == screen.column && cursor_row_ == screen.row) {
      out.resize(start);
      return;
    }
    AppendCursorMove(top_ + screen.row, left_ + screen.column, out);
    out += "\x1b[?25h";
    cursor_column_ = screen.column;
    cursor_row_ = screen.row;
    return;
  }
  if (out.size() == empty_size)
    out.resize(start);  // the model changed in ways that look the same
  else if (synchronized_)
    out += kEndFrame;
}

void TerminalRenderer::Repaint(std::string &out) {
  if (!have_last_) return;
  invalid_ = true;
  const ScreenState screen = last_;
  Render(screen, out);
}
