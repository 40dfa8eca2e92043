// libvterm, a real terminal emulator, as the tests read it: bytes in, each
// cell's glyph, width and exact colours out.
#pragma once

extern "C" {
#include <vterm.h>
}

#include <string>

#include "terminal_render.h"

class Vt {
 public:
  Vt(int rows, int columns, bool utf8 = true) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Vt() { vterm_free(vt_); }
  Vt(const Vt &) = delete;
  Vt &operator=(const Vt &) = delete;

  void Feed(const std::string &bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  VTermScreenCell CellAt(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell;
  }
  char32_t Glyph(int row, int column) const {
    const char32_t c = CellAt(row, column).chars[0];
    return c == 0 ? U' ' : c;
  }
  Rgb ToRgb(VTermColor colour) const {
    vterm_screen_convert_color_to_rgb(screen_, &colour);
    return Rgb{colour.rgb.red} << 16 | Rgb{colour.rgb.green} << 8 | colour.rgb.blue;
  }
  Rgb Fg(int row, int column) const { return ToRgb(CellAt(row, column).fg); }
  Rgb Bg(int row, int column) const { return ToRgb(CellAt(row, column).bg); }
  bool Underlined(int row, int column) const { return CellAt(row, column).attrs.underline != 0; }
  std::string RowText(int row, int columns) const {
    std::string s;
    for (int c = 0; c < columns; ++c) {
      const char32_t g = Glyph(row, c);
      s += g < 0x80 ? static_cast<char>(g) : '?';
    }
    return s;
  }

 private:
  VTerm *vt_;
  VTermScreen *screen_;
};
