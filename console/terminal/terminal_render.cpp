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

int Nearest16(Rgb colour, bool bright_half) {
  static const std::array<DacEntry, 256> standard = StandardTextDac();
  const int r = colour >> 16 & 0xFF, g = colour >> 8 & 0xFF, b = colour & 0xFF;
  int best = 0, best_distance = 0;
  for (int c = 0; c < (bright_half ? 16 : 8); ++c) {
    const Rgb v = DacToRgb(standard[static_cast<std::size_t>(DacIndexOfColour(c))]);
    const int d = Distance(r, g, b, v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF);
    if (c == 0 || d < best_distance) {
      best = c;
      best_distance = d;
    }
  }
  return LinuxConsoleIndex(best);
}

// How light a colour looks (ITU-R BT.601 weights, out of 1000 * 255).
int Lightness(Rgb colour) {
  return 299 * static_cast<int>(colour >> 16 & 0xFF) + 587 * static_cast<int>(colour >> 8 & 0xFF) +
         114 * static_cast<int>(colour & 0xFF);
}

std::uint32_t TerminalRenderer::ColourCode(DacEntry entry, bool background) const {
  const Rgb rgb = DacToRgb(entry);
  switch (caps_.colours) {
    case TerminalColours::kTrueColour:
      return rgb;
    case TerminalColours::k256:
      return static_cast<std::uint32_t>(Nearest256(rgb));
    case TerminalColours::k16:
      return static_cast<std::uint32_t>(Nearest16(rgb, !background || caps_.terminfo_colours >= 16));
    case TerminalColours::kMonochrome:
      return rgb;  // the pen makes light and dark of it
    case TerminalColours::kLinuxConsole:
      break;
  }
  return 0;  // the console's colours are its palette's entries, not the DAC's
}

void TerminalRenderer::Place(int width, int height) {
  width_ = std::max(width, kScreenColumns);
  height_ = std::max(height, kScreenRows);
  left_ = (width_ - kScreenColumns) / 2;
  top_ = (height_ - kScreenRows) / 2;
  invalid_ = true;
}

void TerminalRenderer::AppendPen(const Look &look, std::string &out) {
  switch (caps_.colours) {
    case TerminalColours::kTrueColour:
    case TerminalColours::k256:
      return AppendDirectPen(look, out);
    case TerminalColours::k16:
    case TerminalColours::kLinuxConsole:
      return AppendIndexedPen(look, out);
    case TerminalColours::kMonochrome:
      return AppendMonochromePen(look, out);
  }
}

void TerminalRenderer::AppendDirectPen(const Look &look, std::string &out) {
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
    if (caps_.colours == TerminalColours::kTrueColour) {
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

// SGR 30-37 and 40-47 name the ANSI colours 0-7; the bright half is 90-97
// and 100-107 where the terminal has 16 colours, and bold (the foreground
// only) where it has 8, as on the Linux console.
void TerminalRenderer::AppendIndexedPen(const Look &look, std::string &out) {
  const std::uint32_t fg = look.fg == kUnseen ? (pen_.known ? pen_.fg : 7) : look.fg;
  if (pen_.known && pen_.fg == fg && pen_.bg == look.bg && pen_.underline == look.underline) return;
  const bool sixteen = caps_.colours == TerminalColours::k16 && caps_.terminfo_colours >= 16;
  out += "\x1b[0";
  if (fg >= 8 && !sixteen) out += ";1";
  if (look.underline) out += ";4";
  out += fg >= 8 && sixteen ? ";9" : ";3";
  out.push_back(static_cast<char>('0' + (fg & 7)));
  out += look.bg >= 8 ? ";10" : ";4";
  out.push_back(static_cast<char>('0' + (look.bg & 7)));
  out.push_back('m');
  pen_ = Pen{true, look.underline, fg, look.bg};
}

// Reverse video where the background is the lighter, bold for a bright
// foreground on a dark one; a cell whose glyph cannot be seen comes as a
// blank (Render sees to that), reversed where its background is not black,
// and keeps whatever else the pen holds. The pen is kept as those two.
void TerminalRenderer::AppendMonochromePen(const Look &look, std::string &out) {
  constexpr std::uint32_t kReverse = 1, kBold = 2;
  constexpr int kBright = 170 * 1000;  // lighter than the PC's light grey's 0xAA
  std::uint32_t attributes = 0;
  if (look.glyph == ' ' && !look.underline) {
    if (Lightness(look.bg) > 0) attributes |= kReverse;
    if (pen_.known) attributes |= pen_.fg & kBold;
  } else if (Lightness(look.bg) > Lightness(look.fg)) {
    attributes |= kReverse;
  } else if (Lightness(look.fg) > kBright) {
    attributes |= kBold;
  }
  if (pen_.known && pen_.fg == attributes && pen_.underline == look.underline) return;
  out += "\x1b[0";
  if (attributes & kReverse) out += ";7";
  if (attributes & kBold) out += ";1";
  if (look.underline) out += ";4";
  out.push_back('m');
  pen_ = Pen{true, look.underline, attributes, 0};
}

void TerminalRenderer::AppendGlyph(std::uint8_t glyph, std::string &out) {
  if (caps_.utf8) {
    out += Cp437Utf8(glyph);
    return;
  }
  const bool graphic = caps_.from_line_graphics[glyph];
  if (graphic != in_line_graphics_) out += graphic ? caps_.enter_graphics : caps_.leave_graphics;
  in_line_graphics_ = graphic;
  out.push_back(caps_.seven_bit[glyph]);
}

// The cells around the screen, in the colour given: with erases where the
// terminal fills them with the current background, else with blanks. A
// cleared terminal that erases so is painted already.
void TerminalRenderer::AppendMargin(std::uint32_t colour, bool cleared, std::string &out) {
  margin_known_ = true;
  margin_ = colour;
  if (cleared && caps_.erase_in_colour) return;
  const int right = left_ + kScreenColumns;
  auto blanks = [&](int row, int column, int count, bool to_end) {
    if (count <= 0) return;
    AppendCursorMove(row + 1, column + 1, out);
    if (!caps_.erase_in_colour) {
      out.append(static_cast<std::size_t>(count), ' ');
    } else if (to_end) {
      out += "\x1b[K";
    } else {
      out += "\x1b[";
      AppendNumber(static_cast<unsigned>(count), out);
      out.push_back('X');
    }
  };
  for (int row = 0; row < height_; ++row) {
    if (row < top_ || row >= top_ + kScreenRows) {
      blanks(row, 0, width_, true);
      continue;
    }
    blanks(row, 0, left_, false);
    blanks(row, right, width_ - right, true);
  }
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

  const bool linux_console = caps_.colours == TerminalColours::kLinuxConsole;
  // Only 24-bit and 256 colours follow every DAC change cell by cell; the
  // rest see no gain in leaving out colours that do not show.
  const bool direct = caps_.colours == TerminalColours::kTrueColour || caps_.colours == TerminalColours::k256;
  const bool monochrome = caps_.colours == TerminalColours::kMonochrome;
  std::uint32_t fg[16], bg[8];
  for (int c = 0; c < 16; ++c)
    fg[c] = linux_console ? static_cast<std::uint32_t>(LinuxConsoleIndex(c))
                          : ColourCode(screen.dac[DacIndexOfColour(c)], false);
  for (int c = 0; c < 8; ++c)
    bg[c] = linux_console ? fg[c] : ColourCode(screen.dac[DacIndexOfColour(c)], true);
  // The VGA's border is colour 0 (its overscan register as the BIOS leaves it).
  const std::uint32_t margin = bg[0];
  const bool has_margin = !monochrome && (width_ > kScreenColumns || height_ > kScreenRows);
  const Look margin_look{' ', false, direct ? kUnseen : fg[7], margin};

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
    pen_.known = false;
    if (has_margin && caps_.erase_in_colour) {
      AppendPen(margin_look, out);  // the erase paints the margin
    } else {
      out += "\x1b[0m";
    }
    out += "\x1b[2J";
    pen_.known = has_margin && caps_.erase_in_colour;
    palette_known_ = false;
    margin_known_ = false;
    invalid_ = false;
  }
  if (linux_console) AppendLinuxPalette(screen, out);
  if (has_margin && (!margin_known_ || margin_ != margin)) {
    AppendPen(margin_look, out);
    AppendMargin(margin, full, out);
  }

  // Without UTF-8 a full block is a blank in its colour, which every
  // terminal can show, where that colour can be a background.
  const bool block_as_blank = !caps_.utf8 && !linux_console;
  std::array<Look, kScreenColumns> looks;
  for (int r = 0; r < kScreenRows; ++r) {
    const auto &row = screen.cells[r];
    for (int c = 0; c < kScreenColumns; ++c) {
      Cell cell = row[c];
      // The Linux console's cursor is its own.
      const bool cursor = !linux_console && r + 1 == screen.row && c + 1 == screen.column;
      std::uint32_t cell_bg = bg[cell.attribute >> 4 & 0x07];
      if (block_as_blank && cell.glyph == 0xDB) {
        const std::uint32_t as_bg = ColourCode(screen.dac[DacIndexOfColour(cell.attribute & 0x0F)], true);
        if (caps_.colours != TerminalColours::k16 || as_bg == fg[cell.attribute & 0x0F]) {
          cell.glyph = ' ';
          cell_bg = as_bg;
        }
      }
      const bool unseen_fg = direct && !cursor && ShowsNoForeground(cell.glyph);
      const bool unseen_bg = direct && ShowsNoBackground(cell.glyph);
      Look look{cell.glyph, cursor, unseen_fg ? kUnseen : fg[cell.attribute & 0x0F], unseen_bg ? kUnseen : cell_bg};
      // A glyph in the colour of its background shows nothing there, nor
      // does the cursor drawn in that colour: a blank, reversed where the
      // background is not black.
      if (monochrome && (look.fg == look.bg || (!cursor && ShowsNoForeground(look.glyph)))) {
        look.glyph = ' ';
        look.fg = 0;
        look.underline = false;
      }
      looks[c] = look;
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
        AppendPen(looks[c], out);
        AppendGlyph(looks[c].glyph, out);
        sent[c] = looks[c];
      }
    }
  }
  if (in_line_graphics_) {
    out += caps_.leave_graphics;  // every frame ends in the plain set
    in_line_graphics_ = false;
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
