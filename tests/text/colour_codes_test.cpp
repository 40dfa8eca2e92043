#include "colour_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The pieces of a line, one word each: kind, offset, ':' and the text; a
// code adds its background and foreground ('-' where it selects none).
std::string Pieces(std::string_view line, int *columns = nullptr) {
  std::string s;
  int shown = 0;
  WalkMarkedLine(line, [&](const MarkupPiece &piece) {
    static constexpr const char *kKinds[] = {"glyph", "pair", "lone", "code", "cut"};
    if (!s.empty()) s += ' ';
    s += kKinds[static_cast<int>(piece.kind)] + std::to_string(piece.at) + ":" +
         std::string(piece.text);
    if (piece.kind == MarkupPiece::Kind::kCode) {
      const auto colour = [](int c) { return c < 0 ? std::string("-") : std::to_string(c); };
      s += "=" + colour(piece.background) + "/" + colour(piece.foreground);
    }
    shown += piece.Columns();
  });
  if (columns) *columns = shown;
  return s;
}

struct WalkCase {
  std::string line;
  std::string pieces;
  int columns;
};

TEST(WalkMarkedLine, CutsALineIntoGlyphsAndCodes) {
  const std::vector<WalkCase> cases = {
      {"", "", 0},
      {"ab", "glyph0:ab", 2},
      {"@X14Hi", "code0:@X14=1/4 glyph4:Hi", 2},
      {"@X0FA@X7Ex", "code0:@X0F=0/15 glyph4:A code5:@X7E=7/14 glyph9:x", 2},
      {"@X9Z", "code0:@X9Z=-/-", 0},
      {"@X0a", "code0:@X0a=0/-", 0},  // lower-case a-f select nothing
      {"@X8F", "code0:@X8F=-/15", 0},
      {"a@b", "glyph0:a pair1:@b", 3},
      {"@x12", "pair0:@x glyph2:12", 4},
      {"@@X12", "pair0:@@ glyph2:X12", 5},  // the second "@" opens nothing
      {"@@@X12", "pair0:@@ code2:@X12=1/2", 2},
      {"ab@", "glyph0:ab lone2:@", 3},
      {"@", "lone0:@", 1},
      {"ab@X", "glyph0:ab cut2:@X", 2},
      {"ab@X1", "glyph0:ab cut2:@X1", 2},
      // Glyphs stand together as one piece up to the next "@".
      {"a b c@X12d e", "glyph0:a b c code5:@X12=1/2 glyph9:d e", 8},
      {"@X12@X3", "code0:@X12=1/2 cut4:@X3", 0},
      {"\xDB\x40\xC9", "glyph0:\xDB pair1:@\xC9", 3},
  };
  for (const WalkCase &c : cases) {
    int columns = -1;
    EXPECT_EQ(Pieces(c.line, &columns), c.pieces) << c.line;
    EXPECT_EQ(columns, c.columns) << c.line;
  }
}

TEST(WalkMarkedLine, ReadsNothingPastTheLine) {
  // The code's characters lie beyond the view's end: the walk must stop at
  // the view, not at the string it was cut from.
  const std::string whole = "ab@X1F";
  EXPECT_EQ(Pieces(std::string_view(whole).substr(0, 4)), "glyph0:ab cut2:@X");
  EXPECT_EQ(Pieces(std::string_view(whole).substr(0, 3)), "glyph0:ab lone2:@");
}

}  // namespace
