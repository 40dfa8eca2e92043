// Turns the screen model into the bytes that make a terminal show it: each
// cell's code page 437 glyph in UTF-8, its colours looked up through the DAC,
// and the VGA cursor as an underline in the colour of the cell under it.
// Only cells that look different from what was sent before are sent.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "frontend.h"

// 24-bit colour; the xterm 256-colour palette; the Linux console, a palette
// device like the VGA: the 16 PC colours, with the console's own palette set
// from the DAC and its own cursor set to an underline; or a terminal whose
// colours 0-15 can be set (OSC 4): the 16 PC colours too, that palette set
// from the DAC, the cursor drawn as in 24-bit colour.
enum class TerminalColours { kTrueColour, k256, kLinuxConsole, kPalette };

// 24-bit colour where the terminal announces it (COLORTERM, or a TERM of a
// "direct" colour entry), 256 colours otherwise. Either may be null.
TerminalColours TerminalColoursFor(const char *colorterm, const char *term);

// The Linux console's palette index (ANSI order) of PC text colour 0..15: red
// and blue change places.
int LinuxConsoleIndex(int colour);

// The entry of the xterm 256-colour palette nearest to the colour, from the
// colour cube and the grey ramp only (16-255): entries 0-15 are themed.
int Nearest256(Rgb colour);

class TerminalRenderer {
 public:
  explicit TerminalRenderer(TerminalColours depth) : depth_(depth) {}
  // Puts the screen's top-left cell at this 0-based terminal column and row;
  // the next frame repaints everything.
  void SetOrigin(int left, int top);
  // Frames as synchronized updates, for a terminal that said it knows them.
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

  bool PaletteDevice() const { return depth_ == TerminalColours::kLinuxConsole || depth_ == TerminalColours::kPalette; }
  std::uint32_t ColourCode(DacEntry entry) const;
  void AppendPen(const Look &look, std::string &out);
  void AppendLinuxPen(const Look &look, std::string &out);
  void AppendIndexedPen(const Look &look, std::string &out);
  void AppendPalette(const ScreenState &screen, std::string &out);
  void ScrollWhereRowsMoved(const ScreenState &screen, std::array<int, kScreenRows> &was, std::string &out);
  bool SameRow(const ScreenState &screen, int now, int then) const;

  TerminalColours depth_;
  bool synchronized_ = false;
  int left_ = 0, top_ = 0;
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
