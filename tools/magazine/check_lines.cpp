/*
 * Checks single lines of a section and turns them into the characters they put on the screen.
 * CheckLineOnce works on the bytes of a line, while ScanMarkup follows its colour codes and
 * returns the written characters, which CheckPagerWidth can then measure. Nothing is kept between
 * calls: findings go into the Report passed in.
 */
#include "check_lines.h"

#include <algorithm>

#include "colour_codes.h"
#include "cp437.h"
#include "magazine_format.h"
#include "utf8.h"

namespace checker {

namespace {

// A run of bytes that spells a character in UTF-8 and looks like text saved
// as UTF-8. Two-byte runs count only for U+00A0-U+00FF: the others turn up
// in block and box art (the blocks of "█░" are the bytes DB B0, which spell
// U+06F0).
Utf8Char LooksLikeUtf8(const Line &line, std::size_t i) {
  // Lower bytes are ASCII, continuation bytes, or C0 and C1, which could only begin an overlong
  // form, so none of them starts a valid longer sequence.
  if (static_cast<unsigned char>(line[i]) < 0xC2) return {};
  const Utf8Char d = DecodeUtf8(line, i);
  // U+0080-U+009F are control characters, not text, so the pairs C2 80 to C2 9F are let pass.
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
  // The text in what is a Printf format and must hold exactly one %d, which takes the column.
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
    // The first such byte gets the finding and the others are counted into it: with TABs at
    // columns 3, 9 and 12 the text names column 3 and adds "(and 2 more on this line)".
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
  // A run that matches is stepped over whole, so its later bytes aren't tried as starts of their
  // own; otherwise the scan moves on by one byte. An é saved as UTF-8 is C3 A9, which decodes to
  // U+00E9, counts once and is quoted as '├⌐'.
  for (std::size_t i = 0; i < line.size();) {
    const Utf8Char d = LooksLikeUtf8(line, i);
    if (!d.valid) {
      ++i;
      continue;
    }
    // The first run is kept as the sample that the message spells out; later ones only raise the
    // count.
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

}  // namespace

// Judges the length on the full line but everything else on the part the reader takes. A line of
// 300 characters is reported with that length, and a bad byte at column 280 raises no finding of
// its own. The number counts from 1 and must be a line of the text.
void CheckLineOnce(const DataText &text, int number, const Section &section, const std::string &where,
                   Report &report) {
  const Line line(text.Taken(number));
  if (const std::size_t length = text.Full(number).size(); length > kMaxLineLength)
    report.Error(number, Printf("line has %zu characters; the reader takes only the first %zu", length,
                                kMaxLineLength) +
                             where);
  CheckBytes(line, number, where, report);
  // The section's own marker is left out here because CheckMarkers reports it when it stands
  // again.
  if (IsMarker(line) && line != section.marker)
    report.Warning(number, Printf("marker %s stands inside section %s (begun on line %d) and "
                                  "shows as text there; is an %s missing before it?",
                                  line.c_str(), std::string(section.marker).c_str(), section.first,
                                  std::string(kEndMarker).c_str()));
  if (const char *why = NearMiss(line, kEndMarker))
    report.Warning(number, Printf("line looks like %s but differs in %s; it does not end the "
                                  "section",
                                  std::string(kEndMarker).c_str(), why) +
                               where);
}

// A null report gives the same characters without findings, so a line can be scanned again without
// its colour codes being reported twice.
std::vector<WrittenChar> ScanMarkup(const Line &line, int number, const std::string &where,
                             Report *report) {
  using Kind = MarkupPiece::Kind;
  std::vector<WrittenChar> written;
  // Each line starts on black, whatever background the line before it ended with.
  int background = 0;
  const auto column = [](std::size_t at) { return static_cast<int>(at) + 1; };
  // Colour codes never pass through here, so a character's index in written is its screen column
  // less one as long as the line doesn't wrap. The column stored with it is the one in the data
  // line, codes included.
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
      // The remains of a cut code are not written, so they add nothing to the width.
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
        // A digit that selects nothing leaves the earlier background in force: after "@X1F", a
        // code "@X9F" is reported and the text goes on with background 1.
        if (piece.background >= 0) background = piece.background;
        break;
      case Kind::kAtPair: {
        // Near misses of a code: "@x" with a background and a foreground
        // after it, and "@@X", whose second "@" opens nothing.
        const std::size_t p = piece.at;
        const char next = piece.text[1];
        // Gives a zero byte past the line end, so a pair that closes the line is tested without
        // reading outside it.
        const auto after = [&](std::size_t k) { return p + k < line.size() ? line[p + k] : '\0'; };
        // Both digits must be usable before the lower-case x counts as a slip: "@x1F" is reported,
        // "@xyz" is plain text.
        if (report && next == 'x' && BackgroundOfCode(after(2)) >= 0 &&
            ForegroundOfCode(after(3)) >= 0)
          report->Warning(number, Printf("'%s' at column %d is no colour code (the X must be a "
                                         "capital); it shows as text",
                                         line.substr(p, 4).c_str(), column(p)) +
                                      where);
        // In "@@X1F" the two '@' form a pair and X1F follows as plain text, so all five characters
        // show.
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

// The width is the count of written characters, so colour codes take no columns. A line of exactly
// kScreenColumns matters only from line kPagerRows on, where it can stand on the bottom row; one
// character more is an error on any row.
void CheckPagerWidth(const std::vector<WrittenChar> &written, int number, int index_in_section,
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

}  // namespace checker
