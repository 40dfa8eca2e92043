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
    case TerminalColours::kPalette:
      break;
  }
  return 0;  // a palette device's colours are its palette's entries, not the DAC's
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
    case TerminalColours::kPalette:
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

// SGR 30-37 and 40-47 name the ANSI colours 0-7. Where the terminal has 16
// colours (and where they are the palette set from the DAC) the bright half
// is 90-97 and 100-107, and only what changed is sent; where it has 8, as on
// the Linux console, the bright foreground is bold, and every change sends
// the whole pen, since bold is undone only by a reset.
void TerminalRenderer::AppendIndexedPen(const Look &look, std::string &out) {
  const std::uint32_t fg = look.fg == kUnseen ? (pen_.known ? pen_.fg : 7) : look.fg;
  if (pen_.known && pen_.fg == fg && pen_.bg == look.bg && pen_.underline == look.underline) return;
  const bool sixteen = caps_.colours == TerminalColours::kPalette ||
                       (caps_.colours == TerminalColours::k16 && caps_.terminfo_colours >= 16);
  if (!sixteen) {
    out += "\x1b[0";
    if (fg >= 8) out += ";1";
    if (look.underline) out += ";4";
    out += ";3";
    out.push_back(static_cast<char>('0' + (fg & 7)));
    out += ";4";
    out.push_back(static_cast<char>('0' + (look.bg & 7)));
    out.push_back('m');
    pen_ = Pen{true, look.underline, fg, look.bg};
    return;
  }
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
  if (!pen_.known || pen_.fg != fg) {
    separate();
    out += fg >= 8 ? "9" : "3";
    out.push_back(static_cast<char>('0' + (fg & 7)));
  }
  if (!pen_.known || pen_.bg != look.bg) {
    separate();
    out += look.bg >= 8 ? "10" : "4";
    out.push_back(static_cast<char>('0' + (look.bg & 7)));
  }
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
  for (int row = 0; row < height_; ++row) AppendMarginRow(row, out);
}

// One terminal row's part of the margin, in the pen's colour.
void TerminalRenderer::AppendMarginRow(int row, std::string &out) {
  const int right = left_ + kScreenColumns;
  auto blanks = [&](int column, int count, bool to_end) {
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
  if (row < top_ || row >= top_ + kScreenRows) {
    blanks(0, width_, true);
    return;
  }
  blanks(0, left_, false);
  blanks(right, width_ - right, true);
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
  const bool linux_console = caps_.colours == TerminalColours::kLinuxConsole;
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
// row of the last frame each row now stands over (-1: none); gives the row
// that came in, -1 where nothing was scrolled.
int TerminalRenderer::ScrollWhereRowsMoved(const ScreenState &screen, std::array<int, kScreenRows> &was,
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
  if (best_bottom < 0) return -1;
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
  return best_shift > 0 ? best_bottom : 0;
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
  const bool linux_console = caps_.colours == TerminalColours::kLinuxConsole;
  const bool palette_device = PaletteDevice();
  // Only 24-bit and 256 colours follow every DAC change cell by cell; the
  // rest see no gain in leaving out colours that do not show.
  const bool direct = caps_.colours == TerminalColours::kTrueColour || caps_.colours == TerminalColours::k256;
  const bool monochrome = caps_.colours == TerminalColours::kMonochrome;
  std::uint32_t fg[16], bg[8];
  for (int c = 0; c < 16; ++c)
    fg[c] = palette_device ? static_cast<std::uint32_t>(LinuxConsoleIndex(c))
                           : ColourCode(screen.dac[DacIndexOfColour(c)], false);
  for (int c = 0; c < 8; ++c)
    bg[c] = palette_device ? fg[c] : ColourCode(screen.dac[DacIndexOfColour(c)], true);
  // The VGA's border is colour 0 (its overscan register as the BIOS leaves
  // it); on a palette device it fades with palette entry 0.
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
  if (palette_device) AppendPalette(screen, out);
  if (has_margin && (!margin_known_ || margin_ != margin)) {
    AppendPen(margin_look, out);
    AppendMargin(margin, full, out);
  }

  // What each row stood over in the last frame. Where the colours are the
  // same, a row equal to that one was sent as it looks now.
  const bool same_colours = !full && have_last_ && screen.dac == last_.dac;
  std::array<int, kScreenRows> was{};
  std::array<bool, kScreenRows> as_sent{};
  if (same_colours) {
    const int came_in = ScrollWhereRowsMoved(screen, was, out);
    // The margin's part of the row that came in is whatever the terminal
    // filled it with.
    if (came_in >= 0 && has_margin) {
      AppendPen(margin_look, out);
      AppendMarginRow(top_ + came_in, out);
    }
    for (int r = 0; r < kScreenRows; ++r)
      as_sent[static_cast<std::size_t>(r)] = was[static_cast<std::size_t>(r)] >= 0 &&
                                             SameRow(screen, r, was[static_cast<std::size_t>(r)]);
  }
  last_ = screen;
  have_last_ = true;

  // Without UTF-8 a full block is a blank in its colour, which every
  // terminal can show, where that colour can be a background.
  const bool block_as_blank = !caps_.utf8 && !linux_console;
  std::array<Look, kScreenColumns> looks;
  for (int r = 0; r < kScreenRows; ++r) {
    if (as_sent[static_cast<std::size_t>(r)]) continue;
    const auto &row = screen.cells[r];
    for (int c = 0; c < kScreenColumns; ++c) {
      Cell cell = row[c];
      // The Linux console's cursor is its own.
      const bool cursor = !linux_console && r + 1 == screen.row && c + 1 == screen.column;
      std::uint32_t cell_bg = bg[cell.attribute >> 4 & 0x07];
      if (block_as_blank && cell.glyph == 0xDB) {
        const std::uint32_t as_bg = palette_device ? fg[cell.attribute & 0x0F]
                                                   : ColourCode(screen.dac[DacIndexOfColour(cell.attribute & 0x0F)], true);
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
