// The renderer's bytes for the palette devices, played into a model of a
// terminal that knows only 16 colours and a palette of its own: the Linux
// console (SGR 0, 1, 30-37, 40-47, its palette by ESC ] P and ESC ] R, its
// own cursor) and a terminal whose palette OSC 4 sets and OSC 104 resets
// (SGR 0, 4, 24, 30-37, 90-97, 40-47). Anything else, a 256-colour or 24-bit
// code among them, or the other one's palette sequences, fails the test.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "cp437.h"
#include "dac_levels.h"
#include "frontend.h"
#include "terminal_caps.h"
#include "terminal_modes.h"
#include "terminal_render.h"

namespace {

// The console's boot palette, in ANSI order.
constexpr std::array<Rgb, 16> kBootPalette = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA,
                                              0x00AAAA, 0xAAAAAA, 0x555555, 0xFF5555, 0x55FF55, 0xFFFF55,
                                              0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};

// A palette the terminal shows before the reader sets any, other than the
// console's, so that a reset to it can be told from the reader's colours.
constexpr std::array<Rgb, 16> kThemePalette = {0x101010, 0xCC2222, 0x22CC22, 0xCCCC22, 0x2222CC, 0xCC22CC,
                                               0x22CCCC, 0xCCCCCC, 0x444444, 0xFF4444, 0x44FF44, 0xFFFF44,
                                               0x4444FF, 0xFF44FF, 0x44FFFF, 0xFEFEFE};

class LinuxConsole {
 public:
  // osc4: the terminal that OSC 4 sets; otherwise the Linux console.
  explicit LinuxConsole(bool osc4 = false) : osc4_(osc4), palette(osc4 ? kThemePalette : kBootPalette) { Clear(); }

  struct Cell {
    char32_t glyph = U' ';
    int fg = 7, bg = 0;  // palette entries
    bool underline = false;
  };

  void Feed(const std::string &bytes) {
    for (std::size_t i = 0; i < bytes.size();) i = Step(bytes, i);
  }

  Rgb Fg(int row, int column) const { return palette[static_cast<std::size_t>(At(row, column).fg)]; }
  Rgb Bg(int row, int column) const { return palette[static_cast<std::size_t>(At(row, column).bg)]; }
  const Cell &At(int row, int column) const {
    return cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  }

  bool osc4_;
  std::array<std::array<Cell, 80>, 25> cells;
  std::array<Rgb, 16> palette;
  int row = 1, column = 1;
  bool cursor_visible = true;
  int cursor_shape = 0;
  int palette_sets = 0;  // ESC ] P sequences
  int palette_resets = 0;
  int cells_written = 0;

 private:
  void Clear() {
    for (auto &r : cells) r.fill(Cell{U' ', fg_, bg_});
  }

  std::size_t Step(const std::string &b, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(b[i]);
    if (c == 0x1B) return Escape(b, i);
    if (c < 0x20 || c == 0x7F) {
      ADD_FAILURE() << "control byte " << int(c) << " at " << i;
      return i + 1;
    }
    const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t g = length == 1 ? c : c & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + k < b.size(); ++k) g = g << 6 | (static_cast<unsigned char>(b[i + k]) & 0x3F);
    if (row >= 1 && row <= 25 && column >= 1 && column <= 80) {
      cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] =
          Cell{g, fg_ + (bold_ ? 8 : 0), bg_, underline_};
      ++cells_written;
    } else {
      ADD_FAILURE() << "text outside the screen at " << i;
    }
    ++column;
    return i + static_cast<std::size_t>(length);
  }

  static int Hex(char h) { return h >= 'a' ? h - 'a' + 10 : h >= 'A' ? h - 'A' + 10 : h - '0'; }

  std::size_t Escape(const std::string &b, std::size_t i) {
    if (i + 1 >= b.size()) {
      ADD_FAILURE() << "a lone ESC at the end";
      return b.size();
    }
    if (b[i + 1] == ']' && osc4_) return Osc(b, i);
    if (b[i + 1] == ']') {
      if (i + 2 < b.size() && b[i + 2] == 'R') {
        palette = kBootPalette;
        ++palette_resets;
        return i + 3;
      }
      if (i + 10 <= b.size() && b[i + 2] == 'P') {
        const int n = Hex(b[i + 3]);
        Rgb rgb = 0;
        for (int k = 0; k < 6; ++k) rgb = rgb << 4 | static_cast<Rgb>(Hex(b[i + 4 + static_cast<std::size_t>(k)]));
        palette[static_cast<std::size_t>(n)] = rgb;
        ++palette_sets;
        return i + 10;
      }
      ADD_FAILURE() << "an OSC the console does not know at " << i;
      return i + 2;
    }
    if (b[i + 1] != '[') {
      ADD_FAILURE() << "ESC " << b[i + 1] << " at " << i;
      return i + 2;
    }
    std::size_t j = i + 2;
    const bool private_mode = j < b.size() && b[j] == '?';
    if (private_mode) ++j;
    std::vector<int> params;
    int value = -1;
    for (; j < b.size() && ((b[j] >= '0' && b[j] <= '9') || b[j] == ';'); ++j) {
      if (b[j] == ';') {
        params.push_back(value);
        value = -1;
      } else {
        value = (value < 0 ? 0 : value) * 10 + (b[j] - '0');
      }
    }
    params.push_back(value);
    if (j >= b.size()) {
      ADD_FAILURE() << "a CSI cut short at " << i;
      return b.size();
    }
    if (b[j] == ' ') {
      // CSI Ps SP q, the xterm cursor style: the console swallows any CSI
      // with an intermediate byte.
      return j + 2;
    }
    const char final_byte = b[j];
    if (private_mode) {
      if (final_byte == 'h' || final_byte == 'l') {
        if (params[0] == 25) cursor_visible = final_byte == 'h';
        // Autowrap, the alternate screen and synchronized updates: the
        // console knows the first, ignores the others.
        else if (params[0] != 7 && params[0] != 1049 && params[0] != 2026)
          ADD_FAILURE() << "private mode " << params[0];
      } else if (final_byte == 'c') {
        cursor_shape = params[0];
      } else {
        ADD_FAILURE() << "private CSI " << final_byte;
      }
      return j + 1;
    }
    switch (final_byte) {
      case 'H':
        row = params.size() > 0 && params[0] > 0 ? params[0] : 1;
        column = params.size() > 1 && params[1] > 0 ? params[1] : 1;
        break;
      case 'J':
        EXPECT_EQ(params[0], 2);
        Clear();
        break;
      case 'm':
        for (int p : params) {
          if (p <= 0) {
            bold_ = false;
            underline_ = false;
            fg_ = 7;
            bg_ = 0;
          } else if (p == 1 && !osc4_) {
            bold_ = true;
          } else if ((p == 4 || p == 24) && osc4_) {
            underline_ = p == 4;
          } else if (p >= 90 && p <= 97 && osc4_) {
            fg_ = p - 90 + 8;
          } else if (p >= 30 && p <= 37) {
            fg_ = p - 30;
          } else if (p >= 40 && p <= 47) {
            bg_ = p - 40;
          } else {
            ADD_FAILURE() << "SGR " << p << " is no code for 16 colours";
          }
        }
        break;
      default:
        ADD_FAILURE() << "CSI " << final_byte << " at " << i;
    }
    return j + 1;
  }

  // OSC 4 ; n ; rgb:rr/gg/bb and OSC 104, ended by ST or BEL.
  std::size_t Osc(const std::string &b, std::size_t i) {
    std::size_t end = i + 2;
    while (end < b.size() && b[end] != '\x07' && b[end] != '\x1b') ++end;
    if (end >= b.size() || (b[end] == '\x1b' && (end + 1 >= b.size() || b[end + 1] != '\\'))) {
      ADD_FAILURE() << "an OSC not ended at " << i;
      return b.size();
    }
    const std::string body = b.substr(i + 2, end - i - 2);
    const std::size_t next = end + (b[end] == '\x07' ? 1 : 2);
    if (body == "104") {
      palette = kThemePalette;
      ++palette_resets;
      return next;
    }
    unsigned n = 0, r = 0, g = 0, bl = 0;
    char tail = 0;
    if (std::sscanf(body.c_str(), "4;%u;rgb:%2x/%2x/%2x%c", &n, &r, &g, &bl, &tail) == 4 && n < 16 &&
        body.size() == body.find("rgb:") + 12) {
      palette[n] = r << 16 | g << 8 | bl;
      ++palette_sets;
      return next;
    }
    ADD_FAILURE() << "an OSC the terminal does not know: " << body;
    return next;
  }

  int fg_ = 7, bg_ = 0;
  bool bold_ = false;
  bool underline_ = false;
};

ScreenState MixedScreen() {
  ScreenState s;
  s.dac = StandardTextDac();
  std::uint32_t seed = 99;
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenColumns; ++c) {
      seed = seed * 1103515245 + 12345;
      s.cells[r][c] = Cell{static_cast<std::uint8_t>((r * 80 + c) % 256), static_cast<std::uint8_t>(seed >> 16 & 0x7F)};
    }
  s.column = 17;
  s.row = 9;
  return s;
}

void ExpectShows(const LinuxConsole &console, const ScreenState &s) {
  int wrong = 0;
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenColumns; ++c) {
      const Cell cell = s.cells[r - 1][c - 1];
      const Rgb fg = VgaRgb(s.dac[DacIndexOfColour(cell.attribute & 0x0F)]);
      const Rgb bg = VgaRgb(s.dac[DacIndexOfColour(cell.attribute >> 4 & 0x07)]);
      if ((console.At(r, c).glyph != Cp437ToUnicode(cell.glyph) || console.Fg(r, c) != fg || console.Bg(r, c) != bg) &&
          ++wrong <= 5)
        ADD_FAILURE() << "cell (" << c << ", " << r << "): fg " << std::hex << console.Fg(r, c) << " bg "
                      << console.Bg(r, c) << ", wanted " << fg << " " << bg;
    }
  EXPECT_EQ(wrong, 0);
  if (console.osc4_) {
    // The VGA cursor is drawn: an underline on its cell alone.
    for (int r = 1; r <= kScreenRows; ++r)
      for (int c = 1; c <= kScreenColumns; ++c)
        EXPECT_EQ(console.At(r, c).underline, r == s.row && c == s.column) << c << "," << r;
    return;
  }
  EXPECT_EQ(console.row, s.row);
  EXPECT_EQ(console.column, s.column);
  EXPECT_TRUE(console.cursor_visible);
}

std::string Render(TerminalRenderer &renderer, const ScreenState &s) {
  std::string out;
  renderer.Render(s, out);
  return out;
}

TEST(LinuxConsole, PcColoursSwapRedAndBlueInTheConsolesOrder) {
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(LinuxConsoleIndex(c), expected[c]) << c;
}

TEST(LinuxConsole, AFrameShowsEveryCellInTheSixteenColoursOfTheDac) {
  const ScreenState s = MixedScreen();
  TerminalRenderer renderer(TerminalColours::kLinuxConsole);
  LinuxConsole console;
  console.Feed(Render(renderer, s));
  EXPECT_EQ(console.palette_sets, 16);
  ExpectShows(console, s);
  // The console's own cursor is the cursor: no underlined cell.
  EXPECT_EQ(Render(renderer, s), "") << "an unchanged frame sends nothing";
}

TEST(LinuxConsole, EveryDacLevelSetsThePaletteToTheVgasColour) {
  ScreenState s = MixedScreen();
  TerminalRenderer renderer(TerminalColours::kLinuxConsole);
  LinuxConsole console;
  console.Feed(Render(renderer, s));
  for (int v = 0; v < kDacLevels; ++v) {
    for (int c : {1, 6, 14}) s.dac[DacIndexOfColour(c)] = DacProbe((v + c) % kDacLevels);
    console.Feed(Render(renderer, s));
    for (int c : {1, 6, 14})
      EXPECT_EQ(console.palette[static_cast<std::size_t>(LinuxConsoleIndex(c))], VgaRgb(DacProbe((v + c) % kDacLevels)))
          << "level " << v << " colour " << c;
  }
}

TEST(LinuxConsole, AFadeStepIsSixteenPaletteSequencesAndNothingElse) {
  ScreenState s = MixedScreen();
  TerminalRenderer renderer(TerminalColours::kLinuxConsole);
  LinuxConsole console;
  console.Feed(Render(renderer, s));
  const auto full = StandardTextDac();
  for (int level = 62; level >= 0; --level) {
    for (int n = 0; n < 64; ++n) {
      auto scale = [level](std::uint8_t v) { return static_cast<std::uint8_t>(level * v / 63); };
      s.dac[n] = DacEntry{scale(full[n].red), scale(full[n].green), scale(full[n].blue)};
    }
    const int sets_before = console.palette_sets, cells_before = console.cells_written;
    const std::string out = Render(renderer, s);
    console.Feed(out);
    EXPECT_EQ(console.palette_sets - sets_before, 16) << level;
    EXPECT_EQ(console.cells_written, cells_before) << "no cell is sent again at level " << level;
    EXPECT_EQ(out.size(), 6u + 16u * 10u + 7u + 6u) << "hide, 16 entries, cursor move, show";
    ExpectShows(console, s);
  }
  // At level 0 every entry is black.
  for (Rgb rgb : console.palette) EXPECT_EQ(rgb, Rgb{0});
}

TEST(LinuxConsole, OnlyTheCursorMovedSendsOnlyTheMove) {
  ScreenState s = MixedScreen();
  TerminalRenderer renderer(TerminalColours::kLinuxConsole);
  LinuxConsole console;
  console.Feed(Render(renderer, s));
  s.column = 1;
  s.row = 25;
  const std::string out = Render(renderer, s);
  EXPECT_EQ(out, "\x1b[?25l\x1b[25;1H\x1b[?25h");
  console.Feed(out);
  ExpectShows(console, s);
}

TEST(LinuxConsole, BrightForegroundsAreBoldAndDarkOnesAreNot) {
  ScreenState s;
  s.dac = StandardTextDac();
  for (auto &row : s.cells) row.fill(Cell{'x', 0x07});
  s.cells[0][0] = Cell{'a', 0x0E};  // yellow: bold brown
  s.cells[0][1] = Cell{'b', 0x06};  // brown, right after it
  s.cells[0][2] = Cell{'c', 0x19};  // light blue on blue
  s.column = 4;
  s.row = 1;
  TerminalRenderer renderer(TerminalColours::kLinuxConsole);
  const std::string out = Render(renderer, s);
  EXPECT_NE(out.find("\x1b[0;1;33;40ma\x1b[0;33;40mb\x1b[0;1;34;44mc"), std::string::npos) << out;
  LinuxConsole console;
  console.Feed(out);
  ExpectShows(console, s);
}

// What the reader decides on a kernel virtual terminal, from the console's
// own terminfo entry.
TerminalCaps OnTheConsole() {
  TerminalSurroundings where;
  where.term = "linux";
  where.kernel_vt = true;
  where.codeset = "UTF-8";
  return DecideCapabilities(ReadTerminfo("linux"), where);
}

TEST(LinuxConsole, TheConsoleIsTakenWithAnUnderlineCursorAndGivenBackWhole) {
  const TerminalCaps caps = OnTheConsole();
  ASSERT_EQ(caps.colours, TerminalColours::kLinuxConsole);
  LinuxConsole console;
  console.Feed(caps.take);
  EXPECT_EQ(console.cursor_shape, 2);
  EXPECT_FALSE(console.cursor_visible);
  console.Feed("\x1b]P1123456\x1b[5;5H\x1b[0;33;41mx");
  console.Feed(caps.restore);
  EXPECT_EQ(console.palette, kBootPalette);
  EXPECT_EQ(console.cursor_shape, 0);
  EXPECT_TRUE(console.cursor_visible);
  EXPECT_EQ(console.At(5, 5).glyph, U' ') << "the console has no alternate screen: it is left cleared";
}

// A terminal whose palette can be set: every cell in colours 0-15, the
// palette set to the DAC, a fade step nothing but sixteen OSC 4 sequences.
TEST(SettablePalette, AFrameShowsEveryCellAndAFadeStepIsSixteenOsc4) {
  ScreenState s = MixedScreen();
  TerminalRenderer renderer(TerminalColours::kPalette);
  LinuxConsole terminal(true);
  terminal.Feed(Render(renderer, s));
  EXPECT_EQ(terminal.palette_sets, 16);
  ExpectShows(terminal, s);
  EXPECT_EQ(Render(renderer, s), "") << "an unchanged frame sends nothing";
  const auto full = StandardTextDac();
  for (int level = 62; level >= 0; --level) {
    for (int n = 0; n < 64; ++n) {
      auto scale = [level](std::uint8_t v) { return static_cast<std::uint8_t>(level * v / 63); };
      s.dac[n] = DacEntry{scale(full[n].red), scale(full[n].green), scale(full[n].blue)};
    }
    const int sets_before = terminal.palette_sets, cells_before = terminal.cells_written;
    const std::string out = Render(renderer, s);
    terminal.Feed(out);
    EXPECT_EQ(terminal.palette_sets - sets_before, 16) << level;
    EXPECT_EQ(terminal.cells_written, cells_before) << "no cell is sent again at level " << level;
    EXPECT_LE(out.size(), 16u * 23u + 6u) << "sixteen entries and nothing else";
    // xterm repaints the cells in the new colours once something other than
    // an OSC follows.
    EXPECT_EQ(out.substr(out.size() - 6), "\x1b[1;1H");
    ExpectShows(terminal, s);
  }
  for (Rgb rgb : terminal.palette) EXPECT_EQ(rgb, Rgb{0});
}

TEST(SettablePalette, BrightForegroundsAreNinetiesAndDarkOnesThirties) {
  ScreenState s;
  s.dac = StandardTextDac();
  for (auto &row : s.cells) row.fill(Cell{'x', 0x07});
  s.cells[0][0] = Cell{'a', 0x0E};  // yellow: bright brown
  s.cells[0][1] = Cell{'b', 0x06};  // brown, right after it
  s.cells[0][2] = Cell{'c', 0x19};  // light blue on blue
  s.column = 4;
  s.row = 1;
  TerminalRenderer renderer(TerminalColours::kPalette);
  const std::string out = Render(renderer, s);
  EXPECT_NE(out.find("\x1b[0;93;40ma\x1b[33mb\x1b[94;44mc\x1b[4;37;40m"), std::string::npos) << out;
  LinuxConsole terminal(true);
  terminal.Feed(out);
  ExpectShows(terminal, s);
}

// What the terminal showed before, whatever the reader set and however it
// ends: the terminal's own colours (OSC 104), then the ones read at start.
TEST(SettablePalette, TheTerminalsColoursComeBack) {
  TerminalAnswers answers;
  std::array<Rgb, 16> users{};
  for (int n = 0; n < 16; ++n) {
    users[static_cast<std::size_t>(n)] = static_cast<Rgb>(0x010203 * (n + 1));
    char colour[32];
    std::snprintf(colour, sizeof colour, "rgb:%02x/%02x/%02x", n + 1, 2 * (n + 1), 3 * (n + 1));
    answers.palette[static_cast<std::size_t>(n)] = colour;
  }
  answers.device_attributes = true;
  TerminalCaps caps = CapabilitiesWithColours(TerminalColours::k256);
  TakeAnswers(answers, caps);
  ASSERT_TRUE(caps.settable_palette);
  EXPECT_EQ(caps.colours, TerminalColours::kPalette);

  LinuxConsole terminal(true);
  terminal.palette = users;  // a theme set apart from the terminal's own
  TerminalRenderer renderer(caps);
  terminal.Feed(Render(renderer, MixedScreen()));
  EXPECT_NE(terminal.palette, users);
  const std::string restore = caps.restore;
  // The modes are not the model's business; the palette is.
  terminal.Feed(restore.substr(restore.find(kResetPalette)));
  EXPECT_EQ(terminal.palette_resets, 1);
  EXPECT_EQ(terminal.palette, users);

  // One entry not answered: no palette path, nothing to give back.
  answers.palette[9].clear();
  TerminalCaps partial = CapabilitiesWithColours(TerminalColours::k256);
  TakeAnswers(answers, partial);
  EXPECT_FALSE(partial.settable_palette);
  EXPECT_EQ(partial.colours, TerminalColours::k256);
  EXPECT_EQ(partial.restore.find(kResetPalette), std::string::npos);
  // The Linux console keeps its own palette path, whatever answers.
  TerminalCaps console = OnTheConsole();
  TakeAnswers(TerminalAnswers{}, console);
  EXPECT_EQ(console.colours, TerminalColours::kLinuxConsole);
  EXPECT_EQ(QuestionFor(console).find("\x1b]"), std::string_view::npos) << "no OSC the console would print";
}

}  // namespace
