// Turns the screen model into the bytes that make a terminal show it: each
// cell's code page 437 glyph in UTF-8 (or, where the locale is not UTF-8, as
// 7-bit text and the terminal's line-drawing set), its colours looked up
// through the DAC as the terminal can show them, and the VGA cursor as an
// underline in the colour of the cell under it. Only cells that look
// different from what was sent before are sent.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "frontend.h"
#include "terminal_caps.h"

// The Linux console's palette index (ANSI order) of PC text colour 0..15: red
// and blue change places.
int LinuxConsoleIndex(int colour);

// The entry of the xterm 256-colour palette nearest to the colour, from the
// colour cube and the grey ramp only (16-255): entries 0-15 are themed.
int Nearest256(Rgb colour);
// The ANSI colour (0-15, or 0-7 without the bright half) nearest to the
// colour, taking the 16 as the VGA's standard ones.
int Nearest16(Rgb colour, bool bright_half);

class TerminalRenderer {
 public:
  explicit TerminalRenderer(const TerminalCaps &caps) : caps_(caps), synchronized_(caps.synchronized_output) {}
  // An xterm-like terminal of these colours in a UTF-8 locale.
  explicit TerminalRenderer(TerminalColours colours) : caps_(CapabilitiesWithColours(colours)) {}
  // The terminal's size: the screen is centred in it, and the margin around
  // is painted as the VGA's border, in colour 0, so that it fades with the
  // screen. The next frame repaints everything.
  void Place(int width, int height);
  // Frames as synchronized updates, for a terminal that said it knows them
  // (from the capabilities it was made with, unless set here).
  void SetSynchronized(bool on) { synchronized_ = on; }
  // Makes the next frame clear the terminal and send every cell.
  void Invalidate() { invalid_ = true; }
  // Appends what brings the terminal from the last frame to this screen;
  // appends nothing when it shows it already.
  void Render(const ScreenState &screen, std::string &out);
  // Appends a full repaint of the last rendered screen (nothing before the first).
  void Repaint(std::string &out);

 private:
  // A colour the cell does not show (no code sends it: RGB and palette
  // indexes are below 2^24).
  static constexpr std::uint32_t kUnseen = 0xFFFFFFFF;
  // What a terminal cell shows; colours as sent (RGB or a palette index), or
  // kUnseen where no pixel of that colour is drawn.
  struct Look {
    std::uint8_t glyph = 0;
    bool underline = false;
    std::uint32_t fg = 0, bg = 0;
    bool operator==(const Look &) const = default;
  };
  struct Pen {
    bool known = false;
    bool underline = false;
    std::uint32_t fg = 0, bg = 0;
  };

  // The colours 0-15 are palette entries the renderer sets: the Linux
  // console's, or a terminal's that answered OSC 4.
  bool PaletteDevice() const {
    return caps_.colours == TerminalColours::kLinuxConsole || caps_.colours == TerminalColours::kPalette;
  }
  std::uint32_t ColourCode(DacEntry entry, bool background) const;
  void AppendPen(const Look &look, std::string &out);
  void AppendDirectPen(const Look &look, std::string &out);
  void AppendIndexedPen(const Look &look, std::string &out);
  void AppendMonochromePen(const Look &look, std::string &out);
  void AppendGlyph(std::uint8_t glyph, std::string &out);
  void AppendMargin(std::uint32_t colour, bool cleared, std::string &out);
  void AppendMarginRow(int row, std::string &out);
  void AppendPalette(const ScreenState &screen, std::string &out);
  int ScrollWhereRowsMoved(const ScreenState &screen, std::array<int, kScreenRows> &was, std::string &out);
  bool SameRow(const ScreenState &screen, int now, int then) const;

  TerminalCaps caps_;
  bool synchronized_ = false;
  int left_ = 0, top_ = 0;
  int width_ = kScreenColumns, height_ = kScreenRows;
  bool margin_known_ = false;
  std::uint32_t margin_ = 0;  // the margin's colour as last painted
  bool in_line_graphics_ = false;  // switched to the terminal's line-drawing set
  bool invalid_ = true;
  bool have_last_ = false;
  ScreenState last_{};  // the screen last rendered
  // What each row shows as sent: row r is sent_[sent_rows_[r]], so that a
  // scroll moves indexes, not rows.
  std::array<std::array<Look, kScreenColumns>, kScreenRows> sent_{};
  std::array<std::uint8_t, kScreenRows> sent_rows_ = [] {
    std::array<std::uint8_t, kScreenRows> rows{};
    for (int r = 0; r < kScreenRows; ++r) rows[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(r);
    return rows;
  }();
  std::array<Look, kScreenColumns> &Sent(int row) { return sent_[sent_rows_[static_cast<std::size_t>(row)]]; }
  Pen pen_;
  // A palette device: the palette as last sent; the Linux console: the
  // cursor's place too.
  bool palette_known_ = false;
  std::array<Rgb, 16> palette_{};
  int cursor_column_ = 0, cursor_row_ = 0;
};
