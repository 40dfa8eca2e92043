// Turns the magazine's UTF-8 section sources into the reader's data file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text_screen.h"

// Converts one UTF-8 source (LF or CR LF line ends) to code page 437 lines,
// each followed by CR LF, and appends them to out. Returns one message per
// character that cannot go into the data file, "name:line:column: error: ...";
// out holds nothing useful when any are returned.
std::vector<std::string> ConvertSource(std::string_view name, std::string_view utf8,
                                       std::string &out);

// The width the pager's lines are padded to: the screen's 80 columns less the
// last, which would wrap the cursor.
inline constexpr int kPageWidth = kScreenColumns - 1;

// Pads one code page 437 page line with blanks to kPageWidth visible columns,
// first restoring a black background ("@X07") if the line leaves another in
// force, so that it covers whatever a longer line left on its row. Never makes
// the line longer than 255 characters: where the blanks don't all fit, as many
// as fit. A line already kPageWidth columns or wider, one ending in a cut-short
// colour code, and one ending in a lone "@" on a coloured background (the code
// would join it) are returned as they stand.
std::string PadPageLine(std::string_view line);

// Pads the content lines of every section that the pager shows (from one of
// the reader's markers to the next end marker, except the menu's, which is
// painted over its titles' area) in data with CR LF line ends. Marker lines,
// end marker lines and lines outside the sections stay as they are.
std::string PadPageSections(std::string_view data);
