// The colour-code walker, on any line, against the rules as they are stated:
// "@X" and two characters is a code (background 0-7, foreground 0-9 or A-F,
// anything else leaves that colour), "@" and any other character are both
// text, a code cut short by the line end shows nothing. Checked: the pieces
// cover the line exactly, in order, each of the kind its characters make;
// and the line writer puts on the screen what the rules say, glyph by glyph
// in its colours, and ends in light grey on black.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "colour_codes.h"
#include "fuzz_check.h"
#include "marked_line.h"
#include "scripted.h"

namespace {

struct Shown {
  unsigned char glyph;
  std::uint8_t attribute;
};

// The rules, from the first character on, starting in light grey on black.
std::vector<Shown> ByTheRules(std::string_view line) {
  std::vector<Shown> shown;
  int foreground = 7, background = 0;
  const auto put = [&](char c) {
    shown.push_back({static_cast<unsigned char>(c),
                     static_cast<std::uint8_t>(background << 4 | foreground)});
  };
  for (std::size_t p = 0; p < line.size();) {
    if (line[p] != '@') {
      put(line[p]);
      p += 1;
    } else if (p + 1 == line.size()) {
      put('@');
      p += 1;
    } else if (line[p + 1] != 'X') {
      put('@');
      put(line[p + 1]);
      p += 2;
    } else if (p + 3 < line.size()) {
      const char b = line[p + 2], f = line[p + 3];
      if (b >= '0' && b <= '7') background = b - '0';
      if (f >= '0' && f <= '9') foreground = f - '0';
      if (f >= 'A' && f <= 'F') foreground = f - 'A' + 10;
      p += 4;
    } else {
      break;  // cut short
    }
  }
  return shown;
}

ScriptedFrontend front;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // A line as the reader holds one: at most 255 characters, no CR.
  std::string line(reinterpret_cast<const char *>(data), std::min<std::size_t>(size, 255));
  using Kind = MarkupPiece::Kind;

  std::size_t next = 0;
  bool ended = false;
  WalkMarkedLine(line, [&](const MarkupPiece &piece) {
    FUZZ_CHECK(!ended, "a piece after a cut-short code");
    FUZZ_CHECK(piece.at == next && line.compare(piece.at, piece.text.size(), piece.text) == 0);
    const std::string_view t = piece.text;
    switch (piece.kind) {
      case Kind::kGlyph:
        // A run as long as it goes: it ends at an "@" or the line's end.
        FUZZ_CHECK(!t.empty() && t.find('@') == std::string_view::npos);
        FUZZ_CHECK(piece.at + t.size() == line.size() || line[piece.at + t.size()] == '@');
        break;
      case Kind::kAtPair: FUZZ_CHECK(t.size() == 2 && t[0] == '@' && t[1] != 'X'); break;
      case Kind::kLoneAt: FUZZ_CHECK(t == "@" && piece.at + 1 == line.size()); break;
      case Kind::kCode:
        FUZZ_CHECK(t.size() == 4 && t.substr(0, 2) == "@X");
        FUZZ_CHECK(piece.background == BackgroundOfCode(t[2]) &&
                   piece.foreground == ForegroundOfCode(t[3]));
        FUZZ_CHECK(piece.background >= -1 && piece.background <= 7);
        FUZZ_CHECK(piece.foreground >= -1 && piece.foreground <= 15);
        break;
      case Kind::kCutShort:
        FUZZ_CHECK(t.size() >= 2 && t.size() <= 3 && t.substr(0, 2) == "@X" &&
                   piece.at + t.size() == line.size());
        ended = true;
        break;
    }
    FUZZ_CHECK(piece.Columns() == (piece.kind == Kind::kCode || piece.kind == Kind::kCutShort
                                       ? 0
                                       : static_cast<int>(t.size())));
    next = piece.at + t.size();
  });
  FUZZ_CHECK(next == line.size(), std::to_string(next) + " of " + std::to_string(line.size()));

  // On the screen: the bytes the console acts on (CR, LF, backspace, bell)
  // would move the cursor, so they stand as dots here.
  for (char &c : line)
    if (c == 13 || c == 10 || c == 8 || c == 7) c = '.';
  StartConsole(&front);
  WriteMarkedLine(line);
  const std::vector<Shown> expected = ByTheRules(line);
  const ScreenState &screen = Screen();
  for (std::size_t i = 0; i < kScreenColumns * 4; ++i) {
    const Cell &cell = screen.cells[i / kScreenColumns][i % kScreenColumns];
    const Shown want = i < expected.size() ? expected[i] : Shown{' ', 0x07};
    FUZZ_CHECK(cell.glyph == want.glyph && cell.attribute == want.attribute,
               "cell " + std::to_string(i) + " of " + Escaped(line));
  }
  FUZZ_CHECK(screen.attribute == 0x07 && screen.column == 1);
  return 0;
}
