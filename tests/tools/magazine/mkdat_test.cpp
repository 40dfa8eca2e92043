#include "mkdat.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "magazine_format.h"

namespace {

struct Conversion {
  const char *name;
  std::string source;
  std::string bytes;
};

TEST(TavrinMkdat, ConvertsToCodePage437WithCrLf) {
  const std::vector<Conversion> cases = {
      {"LF ends", "top\nHi\nend\n", "top\r\nHi\r\nend\r\n"},
      {"CR LF ends", "top\r\nHi\r\nend\r\n", "top\r\nHi\r\nend\r\n"},
      {"last line without an end", "top\nHi\nend", "top\r\nHi\r\nend\r\n"},
      {"blank lines stay", "a\n\n\nb\n", "a\r\n\r\n\r\nb\r\n"},
      {"empty source", "", ""},
      {"box drawing and blocks",
       "\u2554\u2550\u2557\u2588\u2580\u2584\u2591\u2592\u2593\u2502\u253C",
       "\xC9\xCD\xBB\xDB\xDF\xDC\xB0\xB1\xB2\xB3\xC5\r\n"},
      {"glyphs of the low bytes", "\u263A\u2665\u266B\u25BA\u2191\u2190\u25B2\u2302",
       "\x01\x03\x0E\x10\x18\x1B\x1E\x7F\r\n"},
      {"letters and signs", "\u00E9\u00DF\u00B7\u2219\u00B0\u00B2\u03C0\u00A0",
       "\x82\xE1\xFA\xF9\xF8\xFD\xE3\xFF\r\n"},
      {"colour codes and ASCII pass as they stand", "@X0F \"Hi\" - it's ~ok~ ...",
       "@X0F \"Hi\" - it's ~ok~ ...\r\n"},
  };
  for (const Conversion &c : cases) {
    std::string out = "before|";
    const auto errors = ConvertSource("s.txt", c.source, out);
    EXPECT_TRUE(errors.empty()) << c.name << ": " << (errors.empty() ? "" : errors[0]);
    EXPECT_EQ(out, "before|" + c.bytes) << c.name;
  }
}

struct Refusal {
  std::string source;
  std::string message;  // the whole first message
};

TEST(TavrinMkdat, RefusesWhatTheReaderCannotShowWithItsPosition) {
  const std::vector<Refusal> cases = {
      {"ok\nab\u201Cc",
       "s.txt:2:3: error: U+201C '\u201C' has no code page 437 glyph; write \" instead"},
      {"x\u2014y", "s.txt:1:2: error: U+2014 '\u2014' has no code page 437 glyph; write - instead"},
      {"wait\u2026",
       "s.txt:1:5: error: U+2026 '\u2026' has no code page 437 glyph; write ... instead"},
      {"\u00E9\U0001F600", "s.txt:1:2: error: U+1F600 '\U0001F600' has no code page 437 glyph"},
      {"\u2022 item",
       "s.txt:1:1: error: U+2022 '\u2022' is byte 7 in code page 437, which the "
       "reader takes for a beep"},
      {"\u25D8",
       "s.txt:1:1: error: U+25D8 '\u25D8' is byte 8 in code page 437, which the reader "
       "takes for a backspace"},
      {"\u25CB",
       "s.txt:1:1: error: U+25CB '\u25CB' is byte 9 in code page 437, which the reader "
       "takes for a TAB"},
      {"\u25D9",
       "s.txt:1:1: error: U+25D9 '\u25D9' is byte 10 in code page 437, which the reader "
       "takes for a line feed"},
      {"\u266A",
       "s.txt:1:1: error: U+266A '\u266A' is byte 13 in code page 437, which the reader "
       "takes for a line end"},
      {"go \u2192",
       "s.txt:1:4: error: U+2192 '\u2192' is byte 26 in code page 437, which the "
       "reader takes for the end of the text"},
      {"a\tb", "s.txt:1:2: error: a TAB (U+0009): use spaces"},
      {"a\rb", "s.txt:1:2: error: a CR (U+000D) that does not end the line"},
      {"\x1B[0m", "s.txt:1:1: error: control character U+001B has no place in a page"},
      {"\xEF\xBB\xBFtop",
       "s.txt:1:1: error: a byte order mark (U+FEFF): save the file without one"},
      {"caf\xE9", "s.txt:1:4: error: byte 0xE9 is not UTF-8"},
      {"\xC0\xAF", "s.txt:1:1: error: byte 0xC0 is not UTF-8"},
  };
  for (const Refusal &c : cases) {
    std::string out;
    const auto errors = ConvertSource("s.txt", c.source, out);
    ASSERT_FALSE(errors.empty()) << c.message;
    EXPECT_EQ(errors[0], c.message);
  }
}

TEST(TavrinMkdat, ReportsEveryRefusedCharacter) {
  std::string out;
  const auto errors = ConvertSource("s.txt", "\u201Chi\u201D\n\nok\u2014\n", out);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].substr(0, 11), "s.txt:1:1: ");
  EXPECT_EQ(errors[1].substr(0, 11), "s.txt:1:4: ");
  EXPECT_EQ(errors[2].substr(0, 11), "s.txt:3:3: ");
}

std::string Repeat(const std::string &piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

std::string Blanks(int n) { return std::string(n, ' '); }

struct Padding {
  const char *name;
  std::string line;
  std::string padded;
};

TEST(TavrinMkdat, PadsAPageLineToTheWidthOfThePage) {
  const std::string dashes79(79, '-');
  const std::vector<Padding> cases = {
      {"plain", "Hello", "Hello" + Blanks(74)},
      {"empty", "", Blanks(79)},
      {"foreground only: blanks are black anyway", "@X0EYellow", "@X0EYellow" + Blanks(73)},
      {"ends on a coloured background", "@X1F Title ", "@X1F Title @X07" + Blanks(72)},
      {"background back to black", "@X4Ered@X0Fwhite", "@X4Ered@X0Fwhite" + Blanks(71)},
      {"a code whose background selects nothing keeps the one in force", "@X1Fa@X8Fb",
       "@X1Fa@X8Fb@X07" + Blanks(77)},
      {"nor does a background above 7 set one", "@X0Fa@X9Fb", "@X0Fa@X9Fb" + Blanks(77)},
      {"@@X is text", "@@X1F", "@@X1F" + Blanks(74)},
      {"@ and the next character count two", "50@ off", "50@ off" + Blanks(72)},
      {"lone @ at the end on black", "a@", "a@" + Blanks(77)},
      {"lone @ at the end on blue: @X07 would join it", "@X1Fa@", "@X1Fa@"},
      {"cut-short code: blanks would complete it", "abc@X1", "abc@X1"},
      {"cut-short code after @X", "abc@X", "abc@X"},
      {"one column short", "@X1F" + std::string(78, '#'), "@X1F" + std::string(78, '#') + "@X07 "},
      {"already 79", dashes79, dashes79},
      {"already 80", dashes79 + "-", dashes79 + "-"},
      {"81 is left to the checker", dashes79 + "--", dashes79 + "--"},
      {"padded by its writer", "@X4E x @X07" + Blanks(76), "@X4E x @X07" + Blanks(76)},
      {"exactly fills 255", Repeat("@X0Ea", 44), Repeat("@X0Ea", 44) + Blanks(35)},
      {"blanks as far as 255 allow", Repeat("@X0Ea", 50), Repeat("@X0Ea", 50) + Blanks(5)},
      {"room for the reset and one blank", Repeat("@X1Ea", 50), Repeat("@X1Ea", 50) + "@X07 "},
      {"no room for a blank after the reset", Repeat("@X1Ea", 50) + "b", Repeat("@X1Ea", 50) + "b"},
      {"already over 255", Repeat("@X0Ea", 60), Repeat("@X0Ea", 60)},
  };
  for (const Padding &c : cases) {
    const std::string padded = PadPageLine(c.line);
    EXPECT_EQ(padded, c.padded) << c.name;
    if (c.line.size() <= 255) {
      EXPECT_LE(padded.size(), 255u) << c.name;
    }
  }
}

TEST(TavrinMkdat, PadsOnlyThePagersSectionLines) {
  // Each line of a small data file and what it becomes; the data ends in a
  // line without CR LF, which stays without.
  const std::string cover(kCoverMarker), menu(kMenuMarker), credits(kCreditsMarker),
      end(kEndMarker), intro(MenuMarker(5)), tal_int(MenuMarker(8));
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"before", "before"},
      {cover, cover},
      {"hi", "hi" + Blanks(77)},
      {"", Blanks(79)},
      {end, end},
      {"between", "between"},
      {menu, menu},
      {"@X1F menu", "@X1F menu"},
      {"", ""},
      {end, end},
      {tal_int, tal_int},
      {"@X4E x", "@X4E x@X07" + Blanks(77)},
      {end, end},
      {"=extra=", "=extra="},  // not a section the reader shows
      {"not shown", "not shown"},
      {end, end},
      {intro, intro},
      {"A", "A" + Blanks(78)},
      {credits, credits},  // a marker inside a section stays a marker
      {"B", "B" + Blanks(78)},
      {menu, menu},  // from here to the end marker the reader may paint it as the menu
      {"C", "C"},
      {intro, intro},
      {"D", "D"},
      {end, end},
  };
  std::string data, expected;
  for (const auto &[line, padded] : lines) {
    data += line + "\r\n";
    expected += padded + "\r\n";
  }
  EXPECT_EQ(PadPageSections(data + "after"), expected + "after");
}

}  // namespace
