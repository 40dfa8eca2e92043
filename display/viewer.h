// The article viewer: a text file of marked-up lines as a full-screen pager of
// 24 lines, entered and left behind palette fades.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "magazine_format.h"
#include "text_file.h"

constexpr int kPageRows = kPagerRows;

// The pager's state while a file is on view. The counts are 64-bit: a
// section longer than 32,767 lines pages to its end instead of wrapping.
struct Viewer {
  FileName path;
  TextFile file;
  std::int64_t line_count = 0;
  std::int64_t offset = 0;  // file lines above the page; negative skips nothing
  std::array<Line, kPageRows> slots;
  // Where every kLinesPerMark-th line starts (line 1, 1 + kLinesPerMark, ...),
  // noted while the lines are counted, so that a refill skips at most
  // kLinesPerMark - 1 lines wherever the page stands.
  std::vector<std::int64_t> line_marks;
};

constexpr std::int64_t kLinesPerMark = 64;

// Counts the file's lines from its start, noting the marks on the way.
void CountLines(Viewer &viewer);

// Rewinds the file, skips offset lines (from the nearest mark) and reads the
// 24 lines on view.
void FillPage(Viewer &viewer);
// Writes the 24 slots on rows 1 to 24 without clearing them first.
void DrawPage(const Viewer &viewer);
// Where PgDn moves the page from offset: a page on, stopping at the last
// full page; nowhere once the last line is on view.
std::int64_t PageDownOffset(std::int64_t offset, std::int64_t line_count);
// Acts on a movement key's scan code; false for one the pager ignores.
bool MovePage(Viewer &viewer, std::uint8_t scan);

// Whether a first value of GetKey leaves the page (Esc, Enter, "Q", "q").
// Only a first value: PgDn's scan code 0x51 is "Q" but does not quit.
constexpr bool PagerQuitKey(std::uint8_t key) { return key == 'Q' || key == 27 || key == 'q' || key == 13; }

// Shows the file until a quit key (Esc, Enter, "Q", "q"); returns with the
// screen faded out and cleared.
void ViewFile(const FileName &path);
