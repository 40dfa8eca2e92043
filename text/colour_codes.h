// Colour codes in a marked-up line: "@X", a background character, a
// foreground character. The line writer, tavrin-mkdat (which pads lines to
// the page's width) and tavrin-check all read a line through WalkMarkedLine,
// so that what the tools count and check is what the writer puts on screen.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

// The colour a code's character selects, or -1 for a character that selects
// nothing and leaves that colour as it was.
constexpr int BackgroundOfCode(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }
constexpr int ForegroundOfCode(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower-case a-f too
}

// One step of the walk over a line.
struct MarkupPiece {
  enum class Kind {
    kGlyph,     // characters other than "@", as many as stand together: shown
    kAtPair,    // "@" and the character after it, not "X": both shown, and
                // the second never opens a code ("@@X12" shows as it stands)
    kLoneAt,    // "@" as the line's last character: nothing can follow it, so shown
    kCode,      // "@X" and two characters: shows nothing, may set colours
    kCutShort,  // "@X" with fewer than two characters left: shows nothing;
                // the line end that follows undoes any colour it could set
  };
  Kind kind;
  std::size_t at;         // offset of its first character in the line
  std::string_view text;  // its characters
  int background = -1;    // kCode: the colours it selects, -1 for none
  int foreground = -1;

  // How many screen columns the piece fills.
  int Columns() const {
    return kind == Kind::kCode || kind == Kind::kCutShort ? 0 : static_cast<int>(text.size());
  }
};

// Calls visit(const MarkupPiece &) for each piece of the line, in order. A
// cut-short code is the last piece.
template <class Visit>
void WalkMarkedLine(std::string_view line, Visit &&visit) {
  using Kind = MarkupPiece::Kind;
  const std::size_t n = line.size();
  std::size_t p = 0;
  while (p < n) {
    if (line[p] != '@') {
      const std::size_t end = std::min(line.find('@', p), n);
      visit(MarkupPiece{Kind::kGlyph, p, line.substr(p, end - p)});
      p = end;
    } else if (p + 1 == n) {
      visit(MarkupPiece{Kind::kLoneAt, p, line.substr(p, 1)});
      p += 1;
    } else if (line[p + 1] == 'X') {
      if (p + 3 >= n) {
        visit(MarkupPiece{Kind::kCutShort, p, line.substr(p)});
        return;
      }
      visit(MarkupPiece{Kind::kCode, p, line.substr(p, 4), BackgroundOfCode(line[p + 2]),
                        ForegroundOfCode(line[p + 3])});
      p += 4;
    } else {
      visit(MarkupPiece{Kind::kAtPair, p, line.substr(p, 2)});
      p += 2;
    }
  }
}
