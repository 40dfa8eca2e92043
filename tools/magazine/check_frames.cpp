/*
 * Looks up the vertical strokes of corner glyphs and tests them against the glyph in the same
 * screen column of the row where the corner's side should go on. CheckFrames walks the rows in
 * order, asks StrokesOf about both glyphs, and adds a warning for a corner whose side is absent or
 * of another weight. A character's position in its row's written list serves as the screen column,
 * so colour codes ahead of a corner don't spoil the match.
 */
#include "check_frames.h"

#include "cp437.h"

namespace checker {

namespace {

// The vertical strokes of a box-drawing glyph: the weight of the line that
// leaves it upwards and downwards (0 none, 1 single, 2 double), and whether
// it is a corner, where a side of a box turns.
struct Strokes {
  int up = 0, down = 0;
  bool corner = false;
};

// Only vertical weights count: ╒ (0xD5), double across but single down, gives {0, 1, true}. A
// glyph with no vertical stroke, such as ═ or a letter, gives zeros and so can't meet a corner.
Strokes StrokesOf(unsigned char glyph) {
  switch (glyph) {
    case 0xB3: case 0xB4: case 0xB5: case 0xC3: case 0xC5: case 0xC6: case 0xD8:  // │┤╡├┼╞╪
      return {1, 1};
    case 0xB6: case 0xB9: case 0xBA: case 0xC7: case 0xCC: case 0xCE: case 0xD7:  // ╢╣║╟╠╬╫
      return {2, 2};
    case 0xC1: case 0xCF: return {1, 0};  // ┴╧
    case 0xCA: case 0xD0: return {2, 0};  // ╩╨
    case 0xC2: case 0xD1: return {0, 1};  // ┬╤
    case 0xCB: case 0xD2: return {0, 2};  // ╦╥
    case 0xBF: case 0xDA: case 0xB8: case 0xD5: return {0, 1, true};  // ┐┌╕╒
    case 0xBB: case 0xC9: case 0xB7: case 0xD6: return {0, 2, true};  // ╗╔╖╓
    case 0xD9: case 0xC0: case 0xBE: case 0xD4: return {1, 0, true};  // ┘└╛╘
    case 0xBC: case 0xC8: case 0xBD: case 0xD3: return {2, 0, true};  // ╝╚╜╙
    default: return {};
  }
}

}  // namespace

void CheckFrames(const std::vector<FrameRow> &rows, Report &report) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // A row already looked at is passed over as a source of corners, yet it still serves as the
    // neighbour of the rows beside it.
    if (!rows[r].first_look) continue;
    const std::vector<WrittenChar> &written = rows[r].written;
    for (std::size_t c = 0; c < written.size(); ++c) {
      const Strokes corner = StrokesOf(written[c].glyph);
      if (!corner.corner) continue;
      const bool downwards = corner.down > 0;
      const int weight = downwards ? corner.down : corner.up;
      const bool has_neighbour = downwards ? r + 1 < rows.size() : r > 0;
      std::string what;
      if (!has_neighbour) {
        what = downwards ? "the section ends below it" : "it stands on the section's first line";
      } else {
        const FrameRow &next = rows[downwards ? r + 1 : r - 1];
        if (c >= next.written.size()) {
          what = Printf("line %d ends before that column", next.number);
        } else {
          const unsigned char glyph = next.written[c].glyph;
          const Strokes joins = StrokesOf(glyph);
          // ╗ has weight 2 downwards, so ║ under it (up 2) passes, while │ (up 1) or a blank (up
          // 0) goes on to the warning.
          if ((downwards ? joins.up : joins.down) == weight) continue;
          what = Printf("line %d has '%s' there", next.number,
                        std::string(Cp437Utf8(glyph)).c_str());
        }
      }
      // In "@X1F╔" the corner is the fifth character of the line but the first on the screen, so
      // the message gives both columns.
      const int column = written[c].column, screen_column = static_cast<int>(c) + 1;
      const std::string at = column == screen_column
                                 ? Printf("column %d", column)
                                 : Printf("column %d (screen column %d)", column, screen_column);
      report.Warning(rows[r].number,
                     Printf("frame corner '%s' at %s has no %s side %s it: %s",
                            std::string(Cp437Utf8(written[c].glyph)).c_str(), at.c_str(),
                            weight == 2 ? "double" : "single", downwards ? "under" : "over",
                            what.c_str()) +
                         rows[r].where);
    }
  }
}

}  // namespace checker
