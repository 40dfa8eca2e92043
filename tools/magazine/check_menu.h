// The menu section, painted as the reader paints it: in one stream from the
// top-left corner of a blank screen, through the console itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check_report.h"
#include "scripted.h"

namespace checker {

// A wrapped line pushes everything after it down, and the titles are drawn
// over their area afterwards. A blank on black there is what the titles
// cover anyway; a glyph, or a blank on a colour, would be lost. Starts the
// console on a scripted front-end of its own.
class MenuPainter {
 public:
  MenuPainter();
  // Writes one line's characters, then ends the line, as the marked-line
  // writer does, and reports where they land.
  void Paint(const std::vector<WrittenChar> &written, int number, const std::string &where, Report &report);

 private:
  void Landed(const WrittenChar &written, int column, int row, int number, const std::string &where,
              Report &report, bool &reported_area);
  void NoteScroll(std::int64_t scrolled_before, int number, const std::string &where, Report &report);

  ScriptedFrontend front_;
  bool scrolled_ = false;
};

}  // namespace checker
