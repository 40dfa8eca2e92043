// The sections of a data file as the reader finds them: the text cut into
// lines by the reader's rules, each section's marker and end marker, what a
// Ctrl-Z hides, and what is wrong with the markers themselves.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "check_report.h"

namespace checker {

// The text as the reader sees it, held as where each line starts in the
// bytes: a line's characters are the run up to its CR or Ctrl-Z, and the
// reader takes the first 255 of them. Line numbers count from 1.
struct DataText {
  std::string_view bytes;
  std::vector<std::size_t> starts;
  std::size_t end = 0;  // offset of the Ctrl-Z, or the size

  int Count() const { return static_cast<int>(starts.size()); }
  // All the line's characters, before the cut at 255.
  std::string_view Full(int number) const;
  std::string_view Taken(int number) const;
};

DataText ReadText(std::string_view bytes);

// A section that the reader asks for: its marker line and the end marker line
// after it, 0 where there is none.
struct Section {
  std::string_view marker;
  int first = 0;
  int end = 0;
  int LastContent(int line_count) const { return end ? end - 1 : line_count; }
  bool Holds(int line, int line_count) const { return first && line > first && line <= LastContent(line_count); }
};

// Every section the reader asks for, in the order it asks for them.
std::vector<Section> FindSections(const DataText &text);

// The markers that stand after the Ctrl-Z, where the reader never finds them.
struct HiddenText {
  int ctrl_z_line = 0;  // 0: no Ctrl-Z ends the text early
  std::vector<std::pair<std::string_view, int>> markers;  // marker, line
};

// What a Ctrl-Z hides: the lines after it, read by the same rules.
HiddenText CheckHiddenText(const DataText &text, const std::vector<Section> &sections, Report &report);

// Missing sections, sections without an end marker, and markers that stand twice.
void CheckMarkers(const DataText &text, const std::vector<Section> &sections, const HiddenText &hidden,
                  Report &report);

bool IsMarker(std::string_view text);

}  // namespace checker
