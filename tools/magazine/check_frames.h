// Frames drawn with box-drawing glyphs: a corner that its side does not meet.
#pragma once

#include <string>
#include <vector>

#include "check_report.h"

namespace checker {

// One content line of a section as the frame rule sees it.
struct FrameRow {
  int number;         // line of the data file
  std::string where;  // " [=marker= line N]"
  std::vector<WrittenChar> written;
  bool first_look;    // not yet checked as part of another section
};

// A box's corner and its side must stand in the same screen column: a corner
// that turns downwards needs the row below it to go on upwards in a line of
// the same weight, and one that turns upwards the row above it to go on
// downwards. Corners only: a lone side or joint is as likely art as a box.
void CheckFrames(const std::vector<FrameRow> &rows, Report &report);

}  // namespace checker
