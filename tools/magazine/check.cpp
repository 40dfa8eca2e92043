#include "check.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <set>
#include <utility>

#include "colour_codes.h"
#include "cp437.h"
#include "magazine_format.h"
#include "quote.h"
#include "text_lines.h"
#include "utf8.h"

namespace {

std::string Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char *format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // All that was written: a '%c' of byte 0 does not cut the text short.
  return std::string(buffer, static_cast<std::size_t>(std::clamp(n, 0, int{sizeof buffer} - 1)));
}

struct Report {
  std::vector<Finding> findings;
  void Error(int line, std::string text) {
    findings.push_back({line, Severity::kError, std::move(text)});
  }
  void Warning(int line, std::string text) {
    findings.push_back({line, Severity::kWarning, std::move(text)});
  }
};

// The text as the reader sees it, held as where each line starts in the
// bytes: a line's characters are the run up to its CR or Ctrl-Z, and the
// reader takes the first 255 of them. Line numbers count from 1.
struct DataText {
  std::string_view bytes;
  std::vector<std::size_t> starts;
  std::size_t end = 0;  // offset of the Ctrl-Z, or the size

  int Count() const { return static_cast<int>(starts.size()); }
  // All the line's characters, before the cut at 255.
  std::string_view Full(int number) const {
    const std::string_view rest = bytes.substr(starts[number - 1]);
    return rest.substr(0, LineStop(rest));
  }
  std::string_view Taken(int number) const { return Full(number).substr(0, kMaxLineLength); }
};

DataText ReadText(std::string_view bytes) {
  DataText text{bytes, {}, 0};
  MemorySource source{bytes};
  while (!AtTextEnd(source)) {
    text.starts.push_back(source.position);
    SkipTextLine(source);
  }
  text.end = source.position;
  return text;
}

// Every CR ends a line, whatever the line holds, so the line of a byte is
// one more than the CRs in front of it.
int LineAt(std::string_view bytes, std::size_t offset) {
  return 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + offset, '\r'));
}

// A section that the reader asks for: its marker line and the end marker line
// after it, 0 where there is none.
struct Section {
  std::string_view marker;
  int first = 0;
  int end = 0;
  int LastContent(int line_count) const { return end ? end - 1 : line_count; }
  bool Holds(int line, int line_count) const {
    return first && line > first && line <= LastContent(line_count);
  }
};

bool IsMarker(std::string_view text) {
  return std::find(kReaderMarkers.begin(), kReaderMarkers.end(), text) != kReaderMarkers.end();
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Why a line that is not the marker still looks like it, or nullptr.
const char *NearMiss(std::string_view line, std::string_view marker) {
  if (line == marker) return nullptr;
  const std::string_view core = Trimmed(line);
  if (core == marker) return "blanks around it";
  if (SameIgnoringCase(core, marker)) return "letter case";
  return nullptr;
}

// A character as the marked-line writer puts it on the screen.
struct Cell {
  unsigned char glyph;
  int background;
  int column;  // of the character in the line, from 1
};

// Follows the marked-line writer over one line: the characters it writes, in
// their colours, and what is wrong with the colour codes.
std::vector<Cell> ScanMarkup(const Line &line, int number, const std::string &where,
                             Report *report) {
  using Kind = MarkupPiece::Kind;
  std::vector<Cell> written;
  int background = 0;
  const auto column = [](std::size_t at) { return static_cast<int>(at) + 1; };
  const auto show = [&](const MarkupPiece &piece) {
    for (std::size_t k = 0; k < piece.text.size(); ++k)
      written.push_back(
          {static_cast<unsigned char>(piece.text[k]), background, column(piece.at + k)});
  };
  WalkMarkedLine(line, [&](const MarkupPiece &piece) {
    const auto text = [&] { return std::string(piece.text); };
    switch (piece.kind) {
      case Kind::kGlyph:
        show(piece);
        break;
      case Kind::kLoneAt:
        if (report)
          report->Warning(number, Printf("an '@' ends the line at column %d; it shows as it stands",
                                         column(piece.at)) +
                                      where);
        show(piece);
        break;
      case Kind::kCutShort:
        if (report)
          report->Error(number, Printf("colour code '%s' at column %d is cut short by the line end",
                                       text().c_str(), column(piece.at)) +
                                    where);
        break;
      case Kind::kCode:
        if (report && (piece.background < 0 || piece.foreground < 0)) {
          std::string why;
          if (piece.background < 0)
            why = Printf("background '%c' selects nothing (0-7)", piece.text[2]);
          if (piece.foreground < 0) {
            if (!why.empty()) why += " and ";
            why += Printf("foreground '%c' selects nothing (0-9, A-F in capitals)", piece.text[3]);
          }
          report->Error(number, Printf("colour code '%s' at column %d: ", text().c_str(),
                                       column(piece.at)) +
                                    why + where);
        }
        if (piece.background >= 0) background = piece.background;
        break;
      case Kind::kAtPair: {
        // Near misses of a code: "@x" with a background and a foreground
        // after it, and "@@X", whose second "@" opens nothing.
        const std::size_t p = piece.at;
        const char next = piece.text[1];
        const auto after = [&](std::size_t k) { return p + k < line.size() ? line[p + k] : '\0'; };
        if (report && next == 'x' && BackgroundOfCode(after(2)) >= 0 &&
            ForegroundOfCode(after(3)) >= 0)
          report->Warning(number, Printf("'%s' at column %d is no colour code (the X must be a "
                                         "capital); it shows as text",
                                         line.substr(p, 4).c_str(), column(p)) +
                                      where);
        if (report && next == '@' && after(2) == 'X')
          report->Warning(number, Printf("'@@X' at column %d shows as text: an '@' right after an "
                                         "'@' opens no colour code",
                                         column(p)) +
                                      where);
        show(piece);
        break;
      }
    }
  });
  return written;
}

// A run of bytes that spells a character in UTF-8 and looks like text saved
// as UTF-8. Two-byte runs count only for U+00A0-U+00FF: the others turn up
// in block and box art (the blocks of "█░" are the bytes DB B0, which spell
// U+06F0).
Utf8Char LooksLikeUtf8(const Line &line, std::size_t i) {
  if (static_cast<unsigned char>(line[i]) < 0xC2) return {};
  const Utf8Char d = DecodeUtf8(line, i);
  if (!d.valid || (d.length == 2 && d.character < 0xA0)) return {};
  if (d.length == 2 && d.character > 0xFF) return {};
  return d;
}

std::string Cp437Text(std::string_view bytes) {
  std::string s;
  for (unsigned char b : bytes) s += Cp437Utf8(b);
  return s;
}

// Bytes that the screen acts on, and text that was not converted to code page 437.
void CheckBytes(const Line &line, int number, const std::string &where, Report &report) {
  struct Kind {
    unsigned char byte;
    bool error;
    const char *what;
  };
  static constexpr Kind kKinds[] = {
      {7, true, "byte 0x07 at column %d beeps instead of showing a glyph"},
      {8, true, "byte 0x08 at column %d moves the cursor back instead of showing a glyph"},
      {10, true, "a lone LF at column %d moves the cursor down a row in mid-line"},
      {9, false, "a TAB at column %d shows as a circle, not as blanks"},
      {0, false, "byte 0x00 at column %d shows as a blank; it looks like binary junk"},
  };
  for (const Kind &kind : kKinds) {
    const std::size_t at = line.find(static_cast<char>(kind.byte));
    if (at == Line::npos) continue;
    std::string text = Printf(kind.what, static_cast<int>(at) + 1);
    const auto more = std::count(line.begin() + at + 1, line.end(), static_cast<char>(kind.byte));
    if (more) text += Printf(" (and %d more on this line)", static_cast<int>(more));
    if (kind.error)
      report.Error(number, text + where);
    else
      report.Warning(number, text + where);
  }
  if (const std::size_t at = line.find("\x1b["); at != Line::npos)
    report.Warning(number, Printf("ESC [ at column %d looks like an ANSI escape sequence; the "
                                  "reader shows it as the glyphs %s",
                                  static_cast<int>(at) + 1, Cp437Text("\x1b[").c_str()) +
                               where);

  int count = 0;
  std::size_t first = 0;
  Utf8Char sample;
  for (std::size_t i = 0; i < line.size();) {
    const Utf8Char d = LooksLikeUtf8(line, i);
    if (!d.valid) {
      ++i;
      continue;
    }
    if (count++ == 0) first = i, sample = d;
    i += d.length;
  }
  if (count) {
    std::string bytes;
    for (int k = 0; k < sample.length; ++k)
      bytes += Printf("%s%02X", k ? " " : "", static_cast<unsigned char>(line[first + k]));
    std::string text = Printf(
        "bytes %s at column %d are UTF-8 for U+%04X '%s'; the reader shows "
        "them as '%s'",
        bytes.c_str(), static_cast<int>(first) + 1, static_cast<unsigned>(sample.character),
        EncodeUtf8(sample.character).c_str(), Cp437Text(line.substr(first, sample.length)).c_str());
    if (count > 1) text += Printf(" (and %d more such runs on this line)", count - 1);
    report.Error(number, text + where);
  }
}

// A line of a page in the pager: each line written from column 1 of its row.
void CheckPagerWidth(const std::vector<Cell> &written, int number, int index_in_section,
                     const std::string &where, Report &report) {
  const int width = static_cast<int>(written.size());
  if (width > kScreenColumns)
    report.Error(number, Printf("line is %d columns wide; the pager wraps it onto the next row, "
                                "where the next line overwrites it",
                                width) +
                             where);
  else if (width == kScreenColumns && index_in_section >= kPagerRows)
    report.Warning(number, Printf("line fills all %d columns; on the pager's bottom row the cursor "
                                  "wraps to row %d and the line end scrolls the screen",
                                  kScreenColumns, kScreenRows) +
                               where);
}

// The menu section is painted in one stream from the top-left corner: a
// wrapped line pushes everything after it down, and the titles are drawn
// over their area afterwards. A blank on black there is what the titles
// cover anyway; a glyph, or a blank on a colour, would be lost.
class MenuPainter {
 public:
  void Paint(const std::vector<Cell> &written, int number, const std::string &where,
             Report &report) {
    const int width = static_cast<int>(written.size());
    if (width >= kScreenColumns)
      report.Error(number, Printf("menu line is %d columns wide; it wraps and pushes the rest "
                                  "of the menu down a row",
                                  width) +
                               where);
    bool reported_area = false;
    for (const Cell &cell : written) {
      switch (cell.glyph) {
        case 13:
          column_ = 1;
          break;
        case 10:
          Down(number, where, report);
          break;
        case 8:
          column_ = std::max(1, column_ - 1);
          break;
        case 7:
          break;
        default:
          if (!scrolled_) Put(cell, number, where, report, reported_area);
          if (++column_ > kScreenColumns) column_ = 1, Down(number, where, report);
      }
    }
    column_ = 1;
    Down(number, where, report);
  }

 private:
  static bool Blank(unsigned char glyph) { return glyph == ' ' || glyph == 0 || glyph == 0xFF; }

  void Put(const Cell &cell, int number, const std::string &where, Report &report,
           bool &reported_area) {
    if (row_ == 1 && column_ == 1 && !Blank(cell.glyph))
      report.Warning(number,
                     "the menu draws a black block over column 1 of row 1 to hide the "
                     "cursor; the character there is lost" +
                         where);
    if (reported_area || row_ < kTitleTop || row_ > kTitleBottom || column_ < kTitleLeft ||
        column_ > kTitleRight)
      return;
    if (Blank(cell.glyph) && cell.background == 0) return;
    reported_area = true;
    report.Error(number, Printf("column %d of the line lands on row %d, column %d: inside the "
                                "titles' area (rows %d-%d, columns %d-%d), which the titles cover",
                                cell.column, row_, column_, kTitleTop, kTitleBottom, kTitleLeft,
                                kTitleRight) +
                             where);
  }

  void Down(int number, const std::string &where, Report &report) {
    if (++row_ <= kScreenRows || scrolled_) return;
    scrolled_ = true;
    report.Error(number, Printf("the menu takes more than %d rows: going on from row %d here "
                                "scrolls the whole screen up",
                                kScreenRows - 1, kScreenRows) +
                             where);
  }

  int column_ = 1, row_ = 1;
  bool scrolled_ = false;
};

// The vertical strokes of a box-drawing glyph: the weight of the line that
// leaves it upwards and downwards (0 none, 1 single, 2 double), and whether
// it is a corner, where a side of a box turns.
struct Strokes {
  int up = 0, down = 0;
  bool corner = false;
};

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

// One content line of a section as the frame rule sees it.
struct FrameRow {
  int number;             // line of the data file
  std::string where;      // " [=marker= line N]"
  std::vector<Cell> written;
  bool first_look;        // not yet checked as part of another section
};

// A box's corner and its side must stand in the same screen column: a corner
// that turns downwards needs the row below it to go on upwards in a line of
// the same weight, and one that turns upwards the row above it to go on
// downwards. Corners only: a lone side or joint is as likely art as a box.
void CheckFrames(const std::vector<FrameRow> &rows, Report &report) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (!rows[r].first_look) continue;
    const std::vector<Cell> &written = rows[r].written;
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
          if ((downwards ? joins.up : joins.down) == weight) continue;
          what = Printf("line %d has '%s' there", next.number,
                        std::string(Cp437Utf8(glyph)).c_str());
        }
      }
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

std::string Join(const std::vector<std::string> &items) {
  std::string s;
  for (const auto &item : items) s += (s.empty() ? "" : ", ") + item;
  return s;
}

}  // namespace

CheckResult CheckMagazine(std::string_view bytes) {
  const DataText text = ReadText(bytes);
  const int count = text.Count();
  const auto line = [&](int number) { return text.Taken(number); };
  Report report;

  std::vector<Section> sections;
  for (std::string_view marker : kReaderMarkers) {
    Section s{marker};
    for (int k = 1; k <= count && !s.first; ++k)
      if (line(k) == marker) s.first = k;
    for (int k = s.first + 1; s.first && k <= count && !s.end; ++k)
      if (line(k) == kEndMarker) s.end = k;
    sections.push_back(s);
  }

  // What a Ctrl-Z hides: the lines after it, read by the same rules.
  int ctrl_z_line = 0;
  std::vector<std::pair<std::string_view, int>> hidden_markers;
  if (text.end < bytes.size()) {
    ctrl_z_line = LineAt(bytes, text.end);
    const std::string_view rest = bytes.substr(text.end);
    MemorySource source{rest};
    int hidden_text_lines = 0;
    while (source.position < rest.size()) {
      if (source.Peek() == kCtrlZ) {
        source.Skip();
        continue;
      }
      const std::size_t start = source.position;
      const Line hidden = ReadTextLine(source);
      if (!Trimmed(hidden).empty()) ++hidden_text_lines;
      for (const Section &s : sections)
        if (!s.first && hidden == s.marker &&
            std::none_of(hidden_markers.begin(), hidden_markers.end(),
                         [&](auto &m) { return m.first == s.marker; }))
          hidden_markers.emplace_back(s.marker, LineAt(bytes, text.end + start));
    }
    if (!hidden_markers.empty()) {
      std::vector<std::string> lost;
      for (auto &[marker, at] : hidden_markers)
        lost.push_back(Printf("%s (line %d)", std::string(marker).c_str(), at));
      report.Error(ctrl_z_line,
                   "a Ctrl-Z ends the text here; the reader never finds the "
                   "sections after it: " +
                       Join(lost));
    } else if (hidden_text_lines) {
      report.Warning(ctrl_z_line, Printf("a Ctrl-Z ends the text here; the reader never sees the "
                                         "%d line%s of text after it",
                                         hidden_text_lines, hidden_text_lines == 1 ? "" : "s"));
    }
  }

  for (const Section &s : sections) {
    const std::string marker(s.marker);
    if (!s.first) {
      const auto hidden = std::find_if(hidden_markers.begin(), hidden_markers.end(),
                                       [&](auto &m) { return m.first == s.marker; });
      int near = 0;
      const char *why = nullptr;
      for (int k = 1; k <= count && !why; ++k)
        if ((why = NearMiss(line(k), s.marker))) near = k;
      if (hidden != hidden_markers.end())
        report.Error(0, Printf("section %s is missing: its marker on line %d stands after the "
                               "Ctrl-Z on line %d",
                               marker.c_str(), hidden->second, ctrl_z_line));
      else if (why)
        report.Error(near, Printf("section %s is missing; this line comes close but differs in "
                                  "%s",
                                  marker.c_str(), why));
      else
        report.Error(0, Printf("section %s is missing; the reader would show nothing for it",
                               marker.c_str()));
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

  std::set<int> checked;
  for (const Section &s : sections) {
    if (!s.first) continue;
    const bool menu = s.marker == kMenuMarker;
    MenuPainter painter;
    std::vector<FrameRow> frame_rows;
    for (int k = s.first + 1; k <= s.LastContent(count); ++k) {
      const Line text_line(line(k));
      const int index = k - s.first;
      const std::string where = Printf(" [%s line %d]", std::string(s.marker).c_str(), index + 1);
      const bool first_look = checked.insert(k).second;
      if (first_look) {
        if (const std::size_t length = text.Full(k).size(); length > kMaxLineLength)
          report.Error(k, Printf("line has %zu characters; the reader takes only the first %zu",
                                 length, kMaxLineLength) +
                              where);
        CheckBytes(text_line, k, where, report);
        if (IsMarker(text_line) && text_line != s.marker)
          report.Warning(k, Printf("marker %s stands inside section %s (begun on line %d) and "
                                   "shows as text there; is an %s missing before it?",
                                   text_line.c_str(), std::string(s.marker).c_str(), s.first,
                                   std::string(kEndMarker).c_str()));
        if (const char *why = NearMiss(text_line, kEndMarker))
          report.Warning(k, Printf("line looks like %s but differs in %s; it does not end the "
                                   "section",
                                   std::string(kEndMarker).c_str(), why) +
                                where);
      }
      const std::vector<Cell> written =
          ScanMarkup(text_line, k, where, first_look ? &report : nullptr);
      if (menu)
        painter.Paint(written, k, where, report);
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
    s += Printf(": %ld error%s, %ld warning%s", static_cast<long>(errors), errors == 1 ? "" : "s",
                warnings, warnings == 1 ? "" : "s");
  return s + Printf("; %d of %zu sections found, %d lines", result.sections_found,
                    kReaderMarkers.size(), result.lines);
}
