#include "terminal_render.h"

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

// All 16 entries whenever any of them changed: a fade step is 16 short
// sequences, whatever the screen holds.
void TerminalRenderer::AppendLinuxPalette(const ScreenState &screen, std::string &out) {
  std::array<Rgb, 16> palette{};
  for (int c = 0; c < 16; ++c) {
    palette[static_cast<std::size_t>(LinuxConsoleIndex(c))] = DacToRgb(screen.dac[DacIndexOfColour(c)]);
  }
  if (palette_known_ && palette == palette_) return;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int n = 0; n < 16; ++n) {
    const Rgb rgb = palette[static_cast<std::size_t>(n)];
    out += "\x1b]P";
    out.push_back(kHex[n]);
    for (int shift = 20; shift >= 0; shift -= 4) out.push_back(kHex[rgb >> shift & 0xF]);
  }
  palette_ = palette;
  palette_known_ = true;
}

void TerminalRenderer::Render(const ScreenState &screen, std::string &out) {
  if (!invalid_ && have_last_ && SameLook(screen, last_)) return;
  last_ = screen;
  have_last_ = true;

  const bool linux_console = depth_ == TerminalColours::kLinuxConsole;
  std::uint32_t fg[16], bg[8];
  for (int c = 0; c < 16; ++c)
    fg[c] = linux_console ? static_cast<std::uint32_t>(c) : ColourCode(screen.dac[DacIndexOfColour(c)]);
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
  if (linux_console) AppendLinuxPalette(screen, out);

  std::array<Look, kScreenColumns> looks;
  for (int r = 0; r < kScreenRows; ++r) {
    const auto &row = screen.cells[r];
    for (int c = 0; c < kScreenColumns; ++c) {
      const Cell cell = row[c];
      // The Linux console's cursor is its own; its colours are palette
      // entries that no fade changes, so it has no unseen ones to leave out.
      const bool cursor = !linux_console && r + 1 == screen.row && c + 1 == screen.column;
      const bool unseen_fg = !linux_console && !cursor && ShowsNoForeground(cell.glyph);
      const bool unseen_bg = !linux_console && ShowsNoBackground(cell.glyph);
      looks[c] = Look{cell.glyph, cursor, unseen_fg ? kUnseen : fg[cell.attribute & 0x0F],
                      unseen_bg ? kUnseen : bg[cell.attribute >> 4 & 0x07]};
    }
    auto &sent = sent_[r];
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
