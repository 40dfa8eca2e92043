// The song compiler: what a score turns into, byte for byte, and how it
// refuses scores the player would mishandle, naming the line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "score.h"
#include "songs.h"
#include "temp_dir.h"

namespace {

using songc::CompileScore;

constexpr std::size_t kOrder = 1536;
constexpr std::size_t kPatterns = 1587;

std::size_t Cell(int pattern, int row, int channel) {
  return kPatterns + 1152 * pattern + 18 * row + 2 * channel;
}

std::string AllDiagnostics(const songc::CompileResult &result) {
  std::string text;
  for (const auto &d : result.diagnostics) text += songc::FormatDiagnostic("score", d) + "\n";
  return text;
}

const char kTinyScore[] = R"(title "tiny"
instrument 0 lead
  carrier   mult 1 level 4 attack 14 decay 2 sustain 1 release 6 vib hold
  modulator mult 0.5 level 22 ksl 3 attack 15 decay 3 sustain 2 release 6 wave pulse am ksr
  channel   feedback 6 connection fm finetune 3
instrument 1 drum
  carrier   mult 15 level 63 ksl 6 attack 15 decay 9 sustain 15 release 9 hold
  modulator mult 14 level 4 ksl 1.5 attack 15 decay 9 sustain 15 release 9 hold
  channel   feedback 7 connection additive
pattern 0
00 | C-4 F2 | C#0    | ... | ... | ... | ... | ... | ... | ...
01 | off    | C-8 C4 | ... | ... | ... | ... | ... | ... | ...
03 | A-4 13 | ===    |     |     |     |     |     |     |      # a comment after a row
pattern 1
# a comment line
00 | B-7 F2 | @lead  |     |     |     |     |     |     |
05 |        | @1     |     |     |     |     |     |     |
order 0 1 1
leftovers 0x11 7
trailing 3
)";

TEST(SongCompiler, TinyScoreCompilesToTheExpectedBytes) {
  auto result = CompileScore(kTinyScore);
  ASSERT_TRUE(result.ok()) << AllDiagnostics(result);
  const auto &b = result.bytes;
  ASSERT_EQ(b.size(), kPatterns + 2 * 1152 + 3);

  const std::vector<std::uint8_t> lead = {0x61, 0x90, 0x04, 0xD6, 0xE2, 0xF3,
                                          0x16, 0x26, 0x0C, 0x00, 0x03, 0x30};
  const std::vector<std::uint8_t> drum = {0x2F, 0x2E, 0x7F, 0x84, 0xF9, 0xF9,
                                          0xF9, 0xF9, 0x0F, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 12), lead);
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 12, b.begin() + 24), drum);
  for (std::size_t i = 24; i < kOrder; ++i) ASSERT_EQ(b[i], 0) << "instrument byte " << i;

  std::vector<std::uint8_t> order(51, 0xFF);
  order[0] = 0;
  order[1] = 1;
  order[2] = 1;
  order[4] = 0x11;
  order[5] = 7;
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + kOrder, b.begin() + kPatterns), order);

  struct Expected {
    int pattern, row, channel;
    std::uint8_t note, effect;
  };
  const Expected cells[] = {
      {0, 0, 0, 48, 0xF2}, {0, 0, 1, 1, 0},    {0, 1, 0, 0x7F, 0}, {0, 1, 1, 96, 0xC4},
      {0, 3, 0, 57, 0x13}, {0, 3, 1, 0x7F, 0}, {1, 0, 0, 95, 0xF2}, {1, 0, 1, 0x80, 0},
      {1, 5, 1, 0x80, 1},
  };
  std::size_t nonzero = 0;
  for (std::size_t i = kPatterns; i < b.size(); ++i) nonzero += b[i] != 0;
  std::size_t expected_nonzero = 0;
  for (const Expected &c : cells) {
    EXPECT_EQ(b[Cell(c.pattern, c.row, c.channel)], c.note) << c.pattern << "/" << c.row << "/" << c.channel;
    EXPECT_EQ(b[Cell(c.pattern, c.row, c.channel) + 1], c.effect) << c.pattern << "/" << c.row << "/" << c.channel;
    expected_nonzero += (c.note != 0) + (c.effect != 0);
  }
  EXPECT_EQ(nonzero, expected_nonzero) << "bytes set that the score does not hold";

  EXPECT_EQ(result.facts.title, "tiny");
  EXPECT_EQ(result.facts.patterns, 2);
  EXPECT_EQ(result.facts.positions, 3);
  EXPECT_EQ(result.facts.trailing, 3);
  EXPECT_EQ(result.facts.loop_ticks, 3 * 64 * 3);
}

// A score of one instrument and one pattern; the test puts one cell in row 0.
std::string OneCell(const std::string &instrument_lines, const std::string &cell) {
  return "instrument 0 x\n" + instrument_lines +
         "pattern 0\n00 | " + cell + " | | | | | | | |\norder 0\n";
}

TEST(SongCompiler, LevelBytesCarryTheLoaderQuirk) {
  struct Case {
    const char *ksl;
    int level;
    std::uint8_t stored;
  };
  // The loader flips bit 7 whenever bit 6 is set; KSL 3 dB is register bits
  // 01 and 6 dB is 11.
  const Case cases[] = {{"0", 0, 0x00},   {"0", 63, 0x3F},  {"1.5", 5, 0x85},
                        {"3", 5, 0xC5},   {"6", 5, 0x45},   {"6", 63, 0x7F}};
  for (const Case &c : cases) {
    std::string lines = "  carrier attack 15 level " + std::to_string(c.level) + " ksl " + c.ksl +
                        "\n  modulator level " + std::to_string(c.level) + " ksl " + c.ksl + "\n";
    auto result = CompileScore(OneCell(lines, "C-4"));
    ASSERT_TRUE(result.ok()) << AllDiagnostics(result);
    EXPECT_EQ(result.bytes[2], c.stored) << "carrier, ksl " << c.ksl << " level " << c.level;
    EXPECT_EQ(result.bytes[3], c.stored) << "modulator, ksl " << c.ksl << " level " << c.level;
  }
}

TEST(SongCompiler, NoteNamesFollowThePlayersPitchRule) {
  struct Case {
    const char *cell;
    std::uint8_t note, effect;
  };
  // Note byte n sounds as MIDI n + 12 on a mult-1 carrier: C-4 (MIDI 60) is 48.
  const Case cases[] = {
      {"C#0", 1, 0},     {"C-1", 12, 0},   {"C-4", 48, 0},   {"A-4", 57, 0},  {"A#4", 58, 0},
      {"B-7", 95, 0},    {"C-8", 96, 0},   {"off", 0x7F, 0}, {"===", 0x7F, 0}, {"...", 0, 0},
      {"", 0, 0},        {"C8", 0, 0xC8},  {"... 01", 0, 1}, {"G-2 2F", 31, 0x2F}, {"@0", 0x80, 0},
      {"@x", 0x80, 0},   {"F-3 ..", 41, 0},
  };
  for (const Case &c : cases) {
    auto result = CompileScore(OneCell("  carrier attack 15\n", c.cell));
    ASSERT_TRUE(result.ok()) << c.cell << "\n" << AllDiagnostics(result);
    EXPECT_EQ(result.bytes[Cell(0, 0, 0)], c.note) << c.cell;
    EXPECT_EQ(result.bytes[Cell(0, 0, 0) + 1], c.effect) << c.cell;
  }
}

struct BadScore {
  const char *name;
  std::string score;
  int line;
  const char *says;
};

const std::string kTone =
    "instrument 0 tone\n"                                                      // 1
    "  carrier mult 1 attack 15 decay 2 sustain 2 release 5 hold\n"             // 2
    "  modulator mult 1 level 30 attack 15 decay 2 sustain 2 release 5 hold\n"; // 3

std::string Row(int row, const std::string &first, const std::string &second = "") {
  char number[4];
  std::snprintf(number, sizeof number, "%02d", row);
  return std::string(number) + " | " + first + " | " + second + " | | | | | | |\n";
}

std::string SlideTooFar() {
  std::string s = kTone + "pattern 0\n" + Row(0, "C-4");  // lines 4, 5
  for (int row = 1; row <= 30; ++row) s += Row(row, "1F");  // line 5 + row
  return s + "order 0\n";
}

std::vector<BadScore> BadScores() {
  const std::string p0 = "pattern 0\n";  // line 4 after kTone
  return {
      {"UnknownStatement", kTone + "tempo 120\n" + p0 + Row(0, "C-4") + "order 0\n", 4, "unknown statement 'tempo'"},
      {"BadNoteName", kTone + p0 + Row(0, "H-4") + "order 0\n", 5, "expected a note"},
      {"FlatNoteName", kTone + p0 + Row(0, "Db4") + "order 0\n", 5, "expected a note"},
      {"NoteBelowRange", kTone + p0 + Row(0, "C-0") + "order 0\n", 5, "outside the player's range"},
      {"RowsOutOfOrder", kTone + p0 + Row(5, "C-4") + Row(3, "C-4") + "order 0\n", 6, "comes after row 5"},
      {"RowNumberTooHigh", kTone + p0 + Row(64, "C-4") + "order 0\n", 5, "row number 0-63"},
      {"TooFewCells", kTone + p0 + "00 | C-4 | | |\norder 0\n", 5, "has 4 cells"},
      {"ChangeWithEffect", kTone + p0 + Row(0, "C-4") + Row(1, "@tone C4") + "order 0\n", 6,
       "takes the whole cell"},
      {"UnknownInstrumentName", kTone + p0 + Row(0, "C-4") + Row(1, "@piano") + "order 0\n", 6,
       "no instrument is named 'piano'"},
      {"ChangeToUndefinedInstrument", kTone + p0 + Row(0, "C-4", "@9") + "order 0\n", 5,
       "instrument 9 is not defined"},
      {"LevelOutOfRange", "instrument 0 x\n  carrier level 64\n" + p0 + Row(0, "C-4") + "order 0\n", 2,
       "expected level 0-63"},
      {"KslNotOnTheChip", "instrument 0 x\n  carrier ksl 2\n" + p0 + Row(0, "C-4") + "order 0\n", 2,
       "ksl is 0, 1.5, 3 or 6"},
      {"MisspelledField", "instrument 0 x\n  carrier decai 3\n" + p0 + Row(0, "C-4") + "order 0\n", 2,
       "unknown operator field 'decai'"},
      {"OperatorOutsideInstrument", "carrier mult 1\n" + kTone + p0 + Row(0, "C-4") + "order 0\n", 1,
       "belongs under an 'instrument' line"},
      {"InstrumentTwice", kTone + "instrument 0 again\n" + p0 + Row(0, "C-4") + "order 0\n", 4,
       "already defined on line 1"},
      {"PatternThePlayerDoesNotLoad", kTone + [] {
         std::string s;
         for (int n = 0; n <= 25; ++n) s += "pattern " + std::to_string(n) + "\n" + Row(0, "C-4");
         s += "order";
         for (int n = 0; n <= 25; ++n) s += " " + std::to_string(n);
         return s + "\n";
       }(), 56, "pattern 25 would play empty"},
      {"OrderNamesMissingPattern", kTone + p0 + Row(0, "C-4") + "order 0 1\n", 6,
       "pattern 1 is not stored"},
      {"FirstPositionJumps", kTone + p0 + Row(0, "C-4") + "order >0 0\n", 6, "position 0 must be a pattern"},
      {"JumpOntoJump", kTone + p0 + Row(0, "C-4") + "pattern 1\npattern 2\norder 0 >2 >1 1 2\n", 8,
       "lands on another jump"},
      {"EmptyOrder", kTone + p0 + Row(0, "C-4"), 0, "plays nothing"},
      {"OrderListOverflows", kTone + p0 + Row(0, "C-4") + "order 0\nleftovers" +
                                 [] { std::string s; for (int i = 0; i < 50; ++i) s += " 1"; return s; }() + "\n",
       7, "the order list is 51 bytes"},
      {"PatternNeverPlayed", kTone + p0 + Row(0, "C-4") + "pattern 1\norder 0\n", 6,
       "pattern 1 is stored but no position plays it"},
      {"UnplayedButPlayed", kTone + "pattern 0 unplayed\n" + Row(0, "C-4") + "order 0\n", 4,
       "marked unplayed, but position 0 plays it"},
      {"PatternMissing", kTone + p0 + Row(0, "C-4") + "pattern 2\norder 0 2\n", 0, "pattern 1 is missing"},
      {"TrailingTooLong", kTone + p0 + Row(0, "C-4") + "order 0\ntrailing 1152\n", 7, "byte count 0-1151"},
      {"DrumModeOff", kTone + p0 + Row(0, "C-4") + Row(9, "06") + "order 0\n", 6, "never use it"},
      {"JumpPastTheEnd", kTone + p0 + Row(0, "C-4") + Row(9, "D3") + "order 0\n", 6,
       "jumps to position 4, past the order list's end"},
      {"VolumeCarriesOverTheWrap", kTone + p0 + Row(0, "C-4") + Row(9, "C4") + "order 0\n", 5,
       "a volume (Ax/Bx/Cx) carries over the wrap"},
      {"SpeedCarriesOverTheWrap", kTone + p0 + Row(0, "C-4") + Row(9, "F4") + "order 0\n", 5,
       "2 ticks per row the first time and 5 after the wrap"},
      {"InstrumentCarriesOverTheWrap",
       kTone + "instrument 1 other\n  carrier attack 15\n" + p0 + Row(0, "C-4") + Row(9, "@other") +
           "order 0\n",
       7, "instrument 0 on the first pass, 1 after the wrap"},
      {"NoteOnUndefinedInstrument", kTone + p0 + Row(0, "C-4", "E-4") + "order 0\n", 5,
       "plays a note on instrument 1, which is not defined"},
      {"SlideOutOfRange", SlideTooFar(), 28, "F-number to 1031"},
  };
}

void PrintTo(const BadScore &bad, std::ostream *out) { *out << bad.name; }

class SongCompilerRefuses : public testing::TestWithParam<BadScore> {};

TEST_P(SongCompilerRefuses, NamingTheLine) {
  const BadScore &bad = GetParam();
  auto result = CompileScore(bad.score);
  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(result.bytes.empty());
  bool found = false;
  for (const auto &d : result.diagnostics) {
    found = found || (d.error && d.line == bad.line && d.text.find(bad.says) != std::string::npos);
  }
  EXPECT_TRUE(found) << "wanted line " << bad.line << ": " << bad.says << "\ngot:\n"
                     << AllDiagnostics(result) << "score:\n" << bad.score;
}

INSTANTIATE_TEST_SUITE_P(BadScores, SongCompilerRefuses, testing::ValuesIn(BadScores()),
                         [](const testing::TestParamInfo<BadScore> &info) { return info.param.name; });

TEST(SongCompiler, WarnsAboutEffectsThatMisleadButStillCompiles) {
  auto result = CompileScore(kTone + "pattern 0\n" + Row(0, "C-4", "03") + Row(4, "45") + "order 0\n");
  ASSERT_TRUE(result.ok()) << AllDiagnostics(result);
  EXPECT_FALSE(result.bytes.empty());
  ASSERT_EQ(result.diagnostics.size(), 2u) << AllDiagnostics(result);
  EXPECT_EQ(result.diagnostics[0].line, 5);
  EXPECT_FALSE(result.diagnostics[0].error);
  EXPECT_NE(result.diagnostics[0].text.find("fades all channels in"), std::string::npos);
  EXPECT_EQ(result.diagnostics[1].line, 6);
  EXPECT_NE(result.diagnostics[1].text.find("does nothing"), std::string::npos);
}

TEST(SongCompiler, LoopTimeFollowsBreaksJumpsAndSpeed) {
  struct Case {
    const char *name;
    std::string score;
    long ticks;
  };
  const std::string speed = Row(0, "C-4 F2");
  const Case cases[] = {
      {"two whole positions", kTone + "pattern 0\n" + speed + "order 0 0\n", 2 * 64 * 3},
      {"a break after row 7", kTone + "pattern 0\n" + speed + "pattern 1\n" + Row(7, "01") + "order 0 1\n",
       64 * 3 + 8 * 3},
      // D0 goes to position 1: the part from there on repeats, position 0 is an intro.
      {"a jump back to position 1", kTone + "pattern 0\n" + speed + "pattern 1\n" + Row(0, "C-4 F0") +
                                        "pattern 2\n" + Row(3, "D0") + "order 0 1 2\n",
       64 + 4},
      {"speed changing inside a pattern", kTone + "pattern 0\n" + speed + Row(32, "F0") + "order 0\n",
       32 * 3 + 32 * 1},
  };
  for (const Case &c : cases) {
    auto result = CompileScore(c.score);
    ASSERT_TRUE(result.ok()) << c.name << "\n" << AllDiagnostics(result);
    EXPECT_EQ(result.facts.loop_ticks, c.ticks) << c.name;
    EXPECT_DOUBLE_EQ(result.facts.loop_seconds, c.ticks / 18.2) << c.name;
  }
}

// The embedded songs are exactly what their scores compile to, so the table
// cannot drift from the sources a composer edits.
TEST(SongCompiler, ScoresCompileCleanlyToTheEmbeddedSongs) {
  for (int n = 0; n < kSongCount; ++n) {
    std::string path = std::string(TAVRIN_SONG_SCORES) + "/song" + std::to_string(n) + ".score";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::stringstream text;
    text << in.rdbuf();
    auto result = CompileScore(text.str());
    EXPECT_TRUE(result.diagnostics.empty()) << path << "\n" << AllDiagnostics(result);
    SongEntry entry = SongTableEntry(n);
    ASSERT_EQ(result.bytes.size(), entry.size) << path;
    EXPECT_TRUE(std::equal(result.bytes.begin(), result.bytes.end(), entry.bytes)) << path;
  }
}

int RunTool(const std::string &command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SongCompilerTool, ReportsErrorsAsFileAndLineAndWritesNothing) {
  TempDir dir;
  WriteBytes("bad.score", kTone + "pattern 0\n" + Row(0, "X-4") + "order 0\n");
  EXPECT_EQ(RunTool(std::string(TAVRIN_SONGC) + " bad.score -o bad.hsc 2>err.txt"), 1);
  EXPECT_NE(ReadBytes("err.txt").find("bad.score:5: error: channel 0: expected a note"), std::string::npos)
      << ReadBytes("err.txt");
  EXPECT_FALSE(std::filesystem::exists("bad.hsc"));
}

TEST(SongCompilerTool, WritesTheSongAndEmbedsSongsBackToBack) {
  TempDir dir;
  WriteBytes("a.score", kTinyScore);
  WriteBytes("b.score", kTone + "pattern 0\n" + Row(0, "C-4 F2") + "order 0\n");
  const std::string tool = TAVRIN_SONGC;
  ASSERT_EQ(RunTool(tool + " a.score -o a.hsc"), 0);
  ASSERT_EQ(RunTool(tool + " b.score -o b.hsc"), 0);
  auto a = CompileScore(kTinyScore);
  EXPECT_EQ(ReadBytes("a.hsc"), std::string(a.bytes.begin(), a.bytes.end()));
  const std::size_t a_size = a.bytes.size(), b_size = ReadBytes("b.hsc").size();

  ASSERT_EQ(RunTool(tool + " --embed songs.cpp a.hsc b.hsc"), 0);
  std::string cpp = ReadBytes("songs.cpp");
  EXPECT_NE(cpp.find("kEmbeddedSongStarts[kSongCount + 1] = {0, " + std::to_string(a_size) + ", " +
                     std::to_string(a_size + b_size) + "};"),
            std::string::npos)
      << cpp.substr(0, 400);
  EXPECT_NE(cpp.find("kEmbeddedSongs[" + std::to_string(a_size + b_size) + "] = {\n  0x61, 0x90, 0x04, 0xd6,"),
            std::string::npos)
      << cpp.substr(0, 400);

  WriteBytes("short.hsc", "not a song");
  EXPECT_NE(RunTool(tool + " --embed bad.cpp a.hsc short.hsc 2>/dev/null"), 0);
  EXPECT_FALSE(std::filesystem::exists("bad.cpp"));
}

}  // namespace
