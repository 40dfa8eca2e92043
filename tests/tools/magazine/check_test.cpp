#include "check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "cp437.h"
#include "magazine_format.h"
#include "utf8.h"

namespace {

using Lines = std::vector<std::string>;

// Every section the reader asks for, three lines each: section s (from 0)
// has its marker on line 3s + 1, one content line and the end marker on 3s + 3.
// Cover 1-3, Menu 4-6, Intro 7-9, ke-lite 10-12, ..., vgarev7a 40-42,
// Credits 43-45.
Lines SmallMagazine() {
  Lines lines;
  for (std::string_view marker : kReaderMarkers) {
    lines.emplace_back(marker);
    lines.push_back("  A page of " + std::string(marker) + ".");
    lines.emplace_back(kEndMarker);
  }
  return lines;
}

// The sections the cases below touch, by their place in SmallMagazine.
const std::string Cover(kCoverMarker), Intro(MenuMarker(5)), Lite(MenuMarker(1)),
    GoHc(MenuMarker(2)), Vgarev(MenuMarker(13)), Credits(kCreditsMarker), End(kEndMarker);

std::string Lower(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string Bytes(const Lines &lines) {
  std::string bytes;
  for (const auto &line : lines) bytes += line + "\r\n";
  return bytes;
}

// Sets line number `line` (from 1).
std::function<void(Lines &)> Set(int line, std::string text) {
  return [=](Lines &lines) { lines[line - 1] = text; };
}

// Inserts texts so that the first of them becomes line number `line`.
std::function<void(Lines &)> Insert(int line, Lines texts) {
  return
      [=](Lines &lines) { lines.insert(lines.begin() + (line - 1), texts.begin(), texts.end()); };
}

std::function<void(Lines &)> Erase(int line) {
  return [=](Lines &lines) { lines.erase(lines.begin() + (line - 1)); };
}

Lines Repeat(int times, const std::string &text) { return Lines(times, text); }

struct Expected {
  int line;
  Severity severity;
  std::string phrase;
};

constexpr Severity E = Severity::kError, W = Severity::kWarning;

struct Case {
  const char *name;
  std::vector<std::function<void(Lines &)>> edits;
  std::vector<Expected> expected;  // all of the findings, in any order
  std::string tail = "";           // bytes after the last line end
};

std::string Describe(const CheckResult &result) {
  std::string s;
  for (const Finding &f : result.findings) s += "  " + FormatFinding("t.dat", f) + "\n";
  return s.empty() ? "  (no findings)\n" : s;
}

// Exactly the expected findings, in any order.
void ExpectFindings(const CheckResult &result, const std::vector<Expected> &expected) {
  EXPECT_EQ(result.findings.size(), expected.size());
  for (const Expected &e : expected) {
    const bool found = std::any_of(result.findings.begin(), result.findings.end(), [&](auto &f) {
      return f.line == e.line && f.severity == e.severity &&
             f.text.find(e.phrase) != std::string::npos;
    });
    EXPECT_TRUE(found) << "expected at line " << e.line << ": " << e.phrase;
  }
}

TEST(TavrinCheck, FindsEachFaultAtItsLine) {
  const std::string wide80(80, 'd');
  const std::vector<Case> cases = {
      {"clean", {}, {}},
      {"a Ctrl-Z after the last line is an ordinary end of file", {}, {}, "\x1A"},
      {"a section no menu item names, for readers of the bytes, is passed over",
       {Insert(46, {"=Lamp=", "  (  )", "  |__|", End})},
       {}},
      {"a page that goes on after many blank lines",
       {Insert(44, Repeat(60, "")), Insert(104, {"  found it"})},
       {}},
      {"missing marker", {Erase(10)}, {{0, E, "section " + Lite + " is missing"}}},
      {"marker with a trailing blank",
       {Set(10, Lite + " ")},
       {{10, E, "section " + Lite + " is missing; this line comes close but differs in blanks"}}},
      {"marker in the wrong case",
       {Set(43, Lower(Credits))},
       {{43, E, "section " + Credits + " is missing; this line comes close but differs in letter case"}}},
      {"no end marker after the last section", {Erase(45)}, {{43, E, "section " + Credits + " has no " + End}}},
      {"no end marker, so the next marker falls inside",
       {Erase(12)},
       {{12, W, "marker " + GoHc + " stands inside section " + Lite + " (begun on line 10)"}}},
      {"duplicate marker",
       {Insert(46, {Cover, "  again", End})},
       {{46, W, Cover + " stands again; the reader uses the first one, on line 1"}}},
      {"marker again inside its own section",
       {Set(8, Intro)},
       {{8, W, Intro + " stands again inside its own section (begun on line 7)"}}},
      {"Ctrl-Z hides later sections",
       {Set(40, "\x1A" + Vgarev)},
       {{40, E,
         "never finds the sections after it: " + Vgarev + " (line 40), " + Credits + " (line 43)"},
        {0, E, "section " + Vgarev + " is missing: its marker on line 40 stands after the Ctrl-Z"},
        {0, E, "section " + Credits + " is missing: its marker on line 43 stands after the Ctrl-Z"}}},
      {"Ctrl-Z hides text of no section",
       {Insert(46, {"\x1A", "notes", ""})},
       {{46, W, "never sees the 1 line of text after it"}}},
      {"300-character line",
       {Set(8, std::string(300, 'a'))},
       {{8, E, "line has 300 characters; the reader takes only the first 255 [" + Intro + " line 2]"},
        {8, E, "line is 255 columns wide"}}},
      {"81-column line",
       {Set(8, std::string(81, 'b'))},
       {{8, E,
         "line is 81 columns wide; the pager wraps it onto the next row, where the next line "
         "overwrites it [" + Intro + " line 2]"}}},
      {"colour codes take no columns", {Set(8, "@X0E" + std::string(79, 'c') + "@X07")}, {}},
      {"80 columns fit above the bottom row", {Set(8, "@X1F" + wide80)}, {}},
      {"80 columns on the pager's bottom row",
       {Insert(9, Repeat(21, "  filler")), Insert(30, {wide80, wide80})},
       {{31, W,
         "line fills all 80 columns; on the pager's bottom row the cursor wraps to row 25 and "
         "the line end scrolls the screen [" + Intro + " line 25]"}}},
      {"colour code cut after the background",
       {Set(8, "Hello @X0")},
       {{8, E, "colour code '@X0' at column 7 is cut short"}}},
      {"colour code cut after the X",
       {Set(8, "Hello@X")},
       {{8, E, "colour code '@X' at column 6 is cut short"}}},
      {"'@' at the end of a line",
       {Set(8, "mail me @")},
       {{8, W, "an '@' ends the line at column 9"}}},
      {"background 8",
       {Set(8, "a @X8Fhot")},
       {{8, E, "colour code '@X8F' at column 3: background '8' selects nothing"}}},
      {"lower-case foreground",
       {Set(8, "@X0ehot")},
       {{8, E, "colour code '@X0e' at column 1: foreground 'e' selects nothing"}}},
      {"both characters wrong",
       {Set(8, "@X9Z")},
       {{8, E, "background '9' selects nothing (0-7) and foreground 'Z' selects nothing"}}},
      {"lower-case x", {Set(8, "see @x0Ehere")}, {{8, W, "'@x0E' at column 5 is no colour code"}}},
      {"@@X", {Set(8, "@@X0Ehot")}, {{8, W, "'@@X' at column 1 shows as text"}}},
      {"an address with @x is text", {Set(8, "sysop@xenon")}, {}},
      {"UTF-8 letter",
       {Set(8, "caf\xC3\xA9 au lait")},
       {{8, E, "bytes C3 A9 at column 4 are UTF-8 for U+00E9"}}},
      {"UTF-8 quotes",
       {Set(8, "\xE2\x80\x9Cquoted\xE2\x80\x9D")},
       {{8, E,
         "bytes E2 80 9C at column 1 are UTF-8 for U+201C '\u201C'; the reader shows them "
         "as '\u0393\u00C7\u00A3' (and 1 more"}}},
      {"block and box art is not UTF-8",
       {Set(8, "\xDB\xB0\xB1\xB2 \xC9\xCD\xCD\xBB \xC4\xBF \xCD\xBB"),
        Insert(9, {"     \xBA  \xBA  \xB3  \xBA"})},  // the corners' sides
       {}},
      {"beep",
       {Set(8,
            "a\x07"
            "b")},
       {{8, E, "byte 0x07 at column 2 beeps"}}},
      {"backspace", {Set(8, "ab\x08")}, {{8, E, "byte 0x08 at column 3"}}},
      {"lone LF",
       {Set(8, "one\ntwo\nthree")},
       {{8, E, "a lone LF at column 4 moves the cursor down a row in mid-line (and 1 more"}}},
      {"TAB", {Set(8, "a\tb")}, {{8, W, "a TAB at column 2"}}},
      {"ANSI escape", {Set(8, "\x1B[1;31mred")}, {{8, W, "ESC [ at column 1 looks like an ANSI"}}},
      {"end marker with a trailing blank",
       {Set(8, End + " ")},
       {{8, W, "line looks like " + End + " but differs in blanks"}}},
      {"menu of 24 lines", {Insert(6, Repeat(23, " art"))}, {}},
      {"menu of 25 lines",
       {Insert(6, Repeat(24, " art"))},
       {{29, E,
         "the menu takes more than 24 rows: going on from row 25 here scrolls the whole "
         "screen up [" + std::string(kMenuMarker) + " line 26]"}}},
      {"80-column menu line",
       {Set(5, std::string(80, ' '))},
       {{5, E, "menu line is 80 columns wide; it wraps and pushes the rest of the menu down"}}},
      {"a wrapped menu line pushes the frame into the titles' area",
       {Set(5, " " + std::string(80, '-')), Insert(6, Repeat(5, " art")),
        Insert(11, {std::string(49, ' ') + "="})},
       {{5, E, "menu line is 81 columns wide"}, {11, E, "lands on row 8, column 50"}}},
      {"glyph in the titles' area",
       {Insert(6, Repeat(6, " art")), Insert(12, {std::string(49, ' ') + "X"})},
       {{12, E, "column 50 of the line lands on row 8, column 50: inside the titles' area"}}},
      {"coloured blank in the titles' area",
       {Insert(6, Repeat(14, " art")), Insert(20, {"@X2A" + std::string(76, ' ')})},
       {{20, E, "column 49 of the line lands on row 16, column 45"}}},
      {"frame around the titles' area",
       {Set(5, " logo"), Insert(6, Repeat(5, " art")),
        Insert(11, {std::string(42, ' ') + std::string(35, '=')}),
        Insert(12, Repeat(9, std::string(43, ' ') + "|" + std::string(31, ' ') + "|")),
        Insert(21, {"@X1F" + std::string(42, ' ') + "@X07" + std::string(35, '=')})},
       {}},
      {"glyph under the cursor block",
       {Set(5, "#menu")},
       {{5, W, "the menu draws a black block over column 1 of row 1"}}},
  };
  for (const Case &c : cases) {
    Lines lines = SmallMagazine();
    for (const auto &edit : c.edits) edit(lines);
    const CheckResult result = CheckMagazine(Bytes(lines) + c.tail);
    SCOPED_TRACE(std::string(c.name) + "; found:\n" + Describe(result));
    ExpectFindings(result, c.expected);
  }
}

// Code page 437 bytes for UTF-8 text, so that frames can be drawn as they look.
std::string Cp437(std::string_view utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Char d = DecodeUtf8(utf8, i);
    bytes += static_cast<char>(UnicodeToCp437(d.character));
    i += static_cast<std::size_t>(d.length);
  }
  return bytes;
}

struct FrameCase {
  const char *name;
  Lines frame;  // UTF-8; its first line replaces line 8, the intro's content
  std::vector<Expected> expected;
  int at = 8;   // or 5, the menu's
};

TEST(TavrinCheck, FindsFrameCornersThatTheirSidesMiss) {
  const std::string menu(kMenuMarker);
  const std::vector<FrameCase> cases = {
      {"a double box", {"╔══╗", "║  ║", "╚══╝"}, {}},
      {"a single box", {" ┌──┐", " │  │", " └──┘"}, {}},
      {"mixed corners on sides of their weight", {"╓──╖", "║  ║", "╙──╜", "╒══╕", "│  │", "╘══╛"},
       {}},
      {"joints carry the sides on", {"╔══╦══╗", "║  ║  ║", "╠══╬══╣", "║  ║  ║", "╚══╩══╝"}, {}},
      {"sides and joints with no corner are let be", {"║ ═ ╬ │", "  ╩ ┬"}, {}},
      {"colour codes take no columns",
       {"@X09╔══╗", "║@X0F  @X09║@X07", "@X09╚══╝@X07"}, {}},
      {"the right side one column out",
       {"╔══╗", "║   ║", "╚═══╝"},
       {{8, W, "frame corner '╗' at column 4 has no double side under it: line 9 has ' ' there "
               "[" + Intro + " line 2]"}}},
      {"the bottom shifted right",
       {"╔══╗", "║  ║", "  ╚══╝"},
       {{10, W, "'╚' at column 3 has no double side over it: line 9 has ' ' there"},
        {10, W, "'╝' at column 6 has no double side over it: line 9 ends before that column"}}},
      {"a single side under a double corner",
       {"╔══╗", "║  │", "╚══╝"},
       {{8, W, "'╗' at column 4 has no double side under it: line 9 has '│' there"},
        {10, W, "'╝' at column 4 has no double side over it: line 9 has '│' there"}}},
      {"a corner meets a side that is no box's",
       {"┌─┐", "│ ─"},
       {{8, W, "'┐' at column 3 has no single side under it: line 9 has '─' there"}}},
      {"the screen column is given where colour codes shift it",
       {"@X1F╔═╗", "║  ║"},
       {{8, W, "'╗' at column 7 (screen column 3) has no double side under it: line 9 has ' '"}}},
      {"a top on the section's last line",
       {"┌─┐"},
       {{8, W, "'┌' at column 1 has no single side under it: the section ends below it"},
        {8, W, "'┐' at column 3 has no single side under it: the section ends below it"}}},
      {"a bottom on the section's first line",
       {"└┘"},
       {{8, W, "'└' at column 1 has no single side over it: it stands on the section's first line"},
        {8, W, "'┘' at column 2 has no single side over it: it stands on the section's first"}}},
      {"a box in the menu", {" ┌┐", " └┘"}, {}, 5},
      {"a box in the menu that misses",
       {" ╔╗", " ║ ║", " ╚═╝"},
       {{5, W, "'╗' at column 3 has no double side under it: line 6 has ' ' there [" + menu +
                   " line 2]"}},
       5},
  };
  for (const FrameCase &c : cases) {
    Lines lines = SmallMagazine();
    lines[static_cast<std::size_t>(c.at - 1)] = Cp437(c.frame[0]);
    for (std::size_t i = 1; i < c.frame.size(); ++i)
      lines.insert(lines.begin() + c.at - 1 + static_cast<long>(i), Cp437(c.frame[i]));
    const CheckResult result = CheckMagazine(Bytes(lines));
    SCOPED_TRACE(std::string(c.name) + "; found:\n" + Describe(result));
    ExpectFindings(result, c.expected);
  }
}

TEST(TavrinCheck, FindingsComeWholeFileFirstThenByLine) {
  Lines lines = SmallMagazine();
  lines[7] = std::string(81, 'b');
  lines[1] = "@X0";
  lines.erase(lines.begin() + 9);  // item 1's marker
  const CheckResult result = CheckMagazine(Bytes(lines));
  ASSERT_EQ(result.findings.size(), 3u) << Describe(result);
  EXPECT_EQ(result.findings[0].line, 0);
  EXPECT_EQ(result.findings[1].line, 2);
  EXPECT_EQ(result.findings[2].line, 8);
  EXPECT_EQ(result.sections_found, 14);
  EXPECT_EQ(result.lines, 44);
}

TEST(TavrinCheck, ReportsInCompilerForm) {
  EXPECT_EQ(FormatFinding("m.dat", {12, Severity::kError, "bad"}), "m.dat:12: error: bad");
  EXPECT_EQ(FormatFinding("m.dat", {3, Severity::kWarning, "odd"}), "m.dat:3: warning: odd");
  EXPECT_EQ(FormatFinding("m.dat", {0, Severity::kError, "gone"}), "m.dat: error: gone");

  // Bytes quoted from the file: a control byte is written as \xNN, so that
  // the report stays one line a finding and sends the terminal nothing.
  struct Quoted {
    std::string line;
    std::string report;
  } quoted[] = {
      {"@X\n5", "colour code '@X\\x0A5' at column 1: background '\\x0A' selects nothing (0-7)"},
      {"@X\x1b[", "colour code '@X\\x1B[' at column 1: background '\\x1B' selects nothing (0-7) "
                  "and foreground '[' selects nothing"},
      {std::string("@X\0" "1", 4), "colour code '@X' at column 1: background '\\x00' selects nothing"},
      {"@X\x7f", "colour code '@X\\x7F' at column 1 is cut short by the line end"},
  };
  for (const Quoted &q : quoted) {
    Lines lines = SmallMagazine();
    lines[1] = q.line;
    std::string reports;
    for (const Finding &f : CheckMagazine(Bytes(lines)).findings)
      reports += FormatFinding("m.dat", f) + "\n";
    EXPECT_NE(reports.find("m.dat:2: error: " + q.report), std::string::npos) << reports;
    EXPECT_EQ(std::count(reports.begin(), reports.end(), '\n'),
              std::count_if(reports.begin(), reports.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        << reports;
  }

  const CheckResult clean = CheckMagazine(Bytes(SmallMagazine()));
  EXPECT_EQ(FormatSummary("m.dat", clean), "m.dat: clean; 15 of 15 sections found, 45 lines");
  CheckResult some = clean;
  some.findings = {
      {1, Severity::kError, "a"}, {2, Severity::kWarning, "b"}, {3, Severity::kWarning, "c"}};
  EXPECT_EQ(FormatSummary("m.dat", some),
            "m.dat: 1 error, 2 warnings; 15 of 15 sections found, 45 lines");
}

TEST(TavrinCheck, MissesEverySectionTheReaderAsksFor) {
  // The sections the reader's course shows and those the menu's items open:
  // a data file without any one of them gets that section reported.
  std::vector<std::string> asked = {Cover, std::string(kMenuMarker), Credits};
  for (int item = 1; item <= kMenuItems; ++item)
    if (item != kQuitItem) asked.emplace_back(MenuMarker(item));
  for (const std::string &marker : asked) {
    Lines lines = SmallMagazine();
    const auto at = std::find(lines.begin(), lines.end(), marker);
    ASSERT_NE(at, lines.end()) << marker;
    lines.erase(at, at + 3);
    const CheckResult result = CheckMagazine(Bytes(lines));
    SCOPED_TRACE(marker + "; found:\n" + Describe(result));
    ASSERT_EQ(result.findings.size(), 1u);
    EXPECT_EQ(result.findings[0].text,
              "section " + marker + " is missing; the reader would show nothing for it");
    EXPECT_EQ(result.sections_found, 14);
  }
}

}  // namespace
