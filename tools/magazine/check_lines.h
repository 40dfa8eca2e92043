// The checks of one line of a section: its length, the bytes the screen acts
// on, text that was not converted to code page 437, its colour codes, and
// how wide it stands on a page.
#pragma once

#include <string>
#include <vector>

#include "check_report.h"
#include "check_sections.h"
#include "text_lines.h"

namespace checker {

// What is checked once for a line, however many sections take it in: its
// length before the cut, its bytes, and markers that stand in it.
void CheckLineOnce(const DataText &text, int number, const Section &section, const std::string &where,
                   Report &report);

// Follows the marked-line writer over one line: the characters it writes, in
// their colours, and (where report is given) what is wrong with the colour
// codes.
std::vector<WrittenChar> ScanMarkup(const Line &line, int number, const std::string &where, Report *report);

// A line of a page in the pager: each line written from column 1 of its row.
void CheckPagerWidth(const std::vector<WrittenChar> &written, int number, int index_in_section,
                     const std::string &where, Report &report);

}  // namespace checker
