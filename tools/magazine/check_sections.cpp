/*
 * Finds where the lines and sections of the data lie and reports markers that are missing, hidden
 * or repeated. ReadText records the line starts, FindSections matches lines against the markers,
 * CheckHiddenText searches what follows a Ctrl-Z for sections still unfound, and CheckMarkers
 * needs both results to explain each gap. DataText holds a view, so the bytes must outlive it.
 * Lines count from 1, which leaves 0 to mean not found.
 */
#include "check_sections.h"

#include <algorithm>
#include <string>

#include "magazine_format.h"
#include "text_lines.h"

namespace checker {

namespace {

// Every CR ends a line, whatever the line holds, so the line of a byte is
// one more than the CRs in front of it.
int LineAt(std::string_view bytes, std::size_t offset) {
  return 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + offset, '\r'));
}

std::string Join(const std::vector<std::string> &items) {
  std::string s;
  for (const auto &item : items) s += (s.empty() ? "" : ", ") + item;
  return s;
}

}  // namespace

std::string_view DataText::Full(int number) const {
  // The number must lie between 1 and the count of lines, since the index into starts is not
  // checked.
  const std::string_view rest = bytes.substr(starts[number - 1]);
  return rest.substr(0, LineStop(rest));
}

std::string_view DataText::Taken(int number) const { return Full(number).substr(0, kMaxLineLength); }

DataText ReadText(std::string_view bytes) {
  DataText text{bytes, {}, 0};
  MemorySource source{bytes};
  while (!AtTextEnd(source)) {
    text.starts.push_back(source.position);
    SkipTextLine(source);
  }
  // Tells the two ways of ending apart: a position short of the size means that a Ctrl-Z stopped
  // the loop.
  text.end = source.position;
  return text;
}

bool IsMarker(std::string_view text) {
  return std::find(kReaderMarkers.begin(), kReaderMarkers.end(), text) != kReaderMarkers.end();
}

std::vector<Section> FindSections(const DataText &text) {
  const int count = text.Count();
  std::vector<Section> sections;
  for (std::string_view marker : kReaderMarkers) {
    // A section goes into the list even if its marker is absent, with first left at 0, so there is
    // one entry for each marker, in the order of kReaderMarkers.
    Section s{marker};
    for (int k = 1; k <= count && !s.first; ++k)
      if (text.Taken(k) == marker) s.first = k;
    for (int k = s.first + 1; s.first && k <= count && !s.end; ++k)
      if (text.Taken(k) == kEndMarker) s.end = k;
    sections.push_back(s);
  }
  return sections;
}

HiddenText CheckHiddenText(const DataText &text, const std::vector<Section> &sections, Report &report) {
  HiddenText hidden;
  const std::string_view bytes = text.bytes;
  if (text.end >= bytes.size()) return hidden;
  hidden.ctrl_z_line = LineAt(bytes, text.end);
  const std::string_view rest = bytes.substr(text.end);
  MemorySource source{rest};
  int hidden_text_lines = 0;
  // Runs to the last byte, since AtTextEnd would stop at once on the Ctrl-Z that opens rest. Any
  // Ctrl-Z met here is stepped over.
  while (source.position < rest.size()) {
    if (source.Peek() == kCtrlZ) {
      source.Skip();
      continue;
    }
    const std::size_t start = source.position;
    const Line line = ReadTextLine(source);
    if (!Trimmed(line).empty()) ++hidden_text_lines;
    // A marker is noted only for a section not found before the Ctrl-Z, and only where it first
    // stands. The start is relative to rest, so text.end is added to get its line in the whole
    // file.
    for (const Section &s : sections)
      if (!s.first && line == s.marker &&
          std::none_of(hidden.markers.begin(), hidden.markers.end(), [&](auto &m) { return m.first == s.marker; }))
        hidden.markers.emplace_back(s.marker, LineAt(bytes, text.end + start));
  }
  // Hidden sections make an error, other hidden text a warning, and a Ctrl-Z with nothing but
  // blank lines after it no finding.
  if (!hidden.markers.empty()) {
    std::vector<std::string> lost;
    for (auto &[marker, at] : hidden.markers) lost.push_back(Printf("%s (line %d)", std::string(marker).c_str(), at));
    report.Error(hidden.ctrl_z_line,
                 "a Ctrl-Z ends the text here; the reader never finds the "
                 "sections after it: " +
                     Join(lost));
  } else if (hidden_text_lines) {
    report.Warning(hidden.ctrl_z_line, Printf("a Ctrl-Z ends the text here; the reader never sees the "
                                              "%d line%s of text after it",
                                              hidden_text_lines, hidden_text_lines == 1 ? "" : "s"));
  }
  return hidden;
}

void CheckMarkers(const DataText &text, const std::vector<Section> &sections, const HiddenText &hidden,
                  Report &report) {
  const int count = text.Count();
  const auto line = [&](int number) { return text.Taken(number); };
  for (const Section &s : sections) {
    const std::string marker(s.marker);
    if (!s.first) {
      const auto after_ctrl_z = std::find_if(hidden.markers.begin(), hidden.markers.end(),
                                             [&](auto &m) { return m.first == s.marker; });
      // Holds the first line that comes close to the marker; the search stops there, so later near
      // misses are not mentioned.
      int near = 0;
      const char *why = nullptr;
      for (int k = 1; k <= count && !why; ++k)
        if ((why = NearMiss(line(k), s.marker))) near = k;
      // A marker behind the Ctrl-Z takes precedence over a near miss in front of it, so a missing
      // section gets one error, not two.
      if (after_ctrl_z != hidden.markers.end())
        report.Error(0, Printf("section %s is missing: its marker on line %d stands after the "
                               "Ctrl-Z on line %d",
                               marker.c_str(), after_ctrl_z->second, hidden.ctrl_z_line));
      else if (why)
        report.Error(near, Printf("section %s is missing; this line comes close but differs in "
                                  "%s",
                                  marker.c_str(), why));
      else
        report.Error(0, Printf("section %s is missing; the reader would show nothing for it", marker.c_str()));
      // Without a first line there is neither an end to miss nor a marker to repeat.
      continue;
    }
    if (!s.end)
      report.Error(s.first, Printf("section %s has no %s after it; the reader takes every line "
                                   "to the end of the text as part of it",
                                   marker.c_str(), std::string(kEndMarker).c_str()));
    for (int k = s.first + 1; k <= count; ++k) {
      if (line(k) != s.marker) continue;
      if (s.Holds(k, count))
        report.Warning(k, Printf("%s stands again inside its own section (begun on line %d); "
                                 "the reader shows it as text",
                                 marker.c_str(), s.first));
      else
        report.Warning(k, Printf("%s stands again; the reader uses the first one, on line %d, "
                                 "and never shows what follows this one",
                                 marker.c_str(), s.first));
    }
  }
}

}  // namespace checker
