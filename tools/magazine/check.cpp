#include "check.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "check_frames.h"
#include "check_lines.h"
#include "check_menu.h"
#include "check_report.h"
#include "check_sections.h"
#include "magazine_format.h"
#include "quote.h"

using namespace checker;

CheckResult CheckMagazine(std::string_view bytes) {
  const DataText text = ReadText(bytes);
  const int count = text.Count();
  Report report;

  const std::vector<Section> sections = FindSections(text);
  const HiddenText hidden = CheckHiddenText(text, sections, report);
  CheckMarkers(text, sections, hidden, report);

  // A line that two sections take in is checked once for itself, and as
  // part of each section for where it lands.
  std::set<int> checked;
  for (const Section &s : sections) {
    if (!s.first) continue;
    std::optional<MenuPainter> painter;
    if (s.marker == kMenuMarker) painter.emplace();
    std::vector<FrameRow> frame_rows;
    for (int k = s.first + 1; k <= s.LastContent(count); ++k) {
      const int index = k - s.first;
      const std::string where = Printf(" [%s line %d]", std::string(s.marker).c_str(), index + 1);
      const bool first_look = checked.insert(k).second;
      if (first_look) CheckLineOnce(text, k, s, where, report);
      const std::vector<WrittenChar> written =
          ScanMarkup(Line(text.Taken(k)), k, where, first_look ? &report : nullptr);
      if (painter)
        painter->Paint(written, k, where, report);
      else
        CheckPagerWidth(written, k, index, where, report);
      frame_rows.push_back({k, where, written, first_look});
    }
    CheckFrames(frame_rows, report);
  }

  CheckResult result;
  result.findings = std::move(report.findings);
  std::stable_sort(result.findings.begin(), result.findings.end(),
                   [](const Finding &a, const Finding &b) { return a.line < b.line; });
  result.lines = count;
  result.sections_found = static_cast<int>(
      std::count_if(sections.begin(), sections.end(), [](const Section &s) { return s.first; }));
  return result;
}

std::string FormatFinding(std::string_view file, const Finding &finding) {
  std::string s = Quoted(file, Quoting::kWhenNeeded);
  if (finding.line > 0) s += ":" + std::to_string(finding.line);
  s += finding.severity == Severity::kError ? ": error: " : ": warning: ";
  // A finding quotes bytes of the file: its control bytes (and bytes of no
  // printable UTF-8 character) are written as \xNN, so that an LF cannot
  // break the report line nor an ESC or a C1 control reach the terminal.
  return s + Quoted(finding.text, Quoting::kEscapesOnly);
}

std::string FormatSummary(std::string_view file, const CheckResult &result) {
  const auto errors =
      std::count_if(result.findings.begin(), result.findings.end(),
                    [](const Finding &f) { return f.severity == Severity::kError; });
  const auto warnings = static_cast<long>(result.findings.size()) - errors;
  std::string s = Quoted(file, Quoting::kWhenNeeded);
  if (result.findings.empty())
    s += ": clean";
  else
    s += checker::Printf(": %ld error%s, %ld warning%s", static_cast<long>(errors), errors == 1 ? "" : "s",
                warnings, warnings == 1 ? "" : "s");
  return s + checker::Printf("; %d of %zu sections found, %d lines", result.sections_found,
                    kReaderMarkers.size(), result.lines);
}
