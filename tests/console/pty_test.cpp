// The real binary on a pseudo-terminal: it must hand the terminal back in the
// modes it found, however it ends. On Linux, tcgetattr on the master side
// reads the modes that the program set on its side.
#include <gtest/gtest.h>

extern "C" {
#include <vterm.h>
}

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "magazine_format.h"
#include "pty_session.h"
#include "temp_dir.h"
#include "terminal_caps.h"
#include "terminal_modes.h"

namespace {

// The course around the menu; the menu's items have no sections.
const std::string kMagazine = "test issue\r\n" + std::string(kCoverMarker) +
                              "\r\n@X0Ecover page one\r\nsecond cover line\r\n" +
                              std::string(kEndMarker) + "\r\n" + std::string(kMenuMarker) +
                              "\r\n@X1F menu art \r\n" + std::string(kEndMarker) + "\r\n" +
                              std::string(kCreditsMarker) + "\r\n@X0Acredits page\r\n" +
                              std::string(kEndMarker) + "\r\n";

const std::string kCoverText = "cover page one";

// The terminal the reader is told it runs on.
const char *term_name = "xterm-256color";

// Whether that terminal is a kernel virtual terminal (the Linux console).
bool on_console = false;

// The reader as a user starts it on that terminal, with no display: without
// a terminal it must not turn to a window.
PtyLaunch Tavrin(PtyLaunch launch = {}) {
  launch.program = TAVRIN_BINARY;
  launch.set_env = {{"TERM", term_name}};
  if (on_console) {
    launch.set_env.emplace_back("LD_PRELOAD", FAKE_VT_LIBRARY);
    // The sanitizers' run-time need not come first for this.
    const char *asan = std::getenv("ASAN_OPTIONS");
    launch.set_env.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
  }
  launch.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  return launch;
}

// What the reader takes that terminal over with, and gives it back with, in
// a UTF-8 locale, or in C's.
bool in_utf8 = true;
TerminalCaps Caps() {
  TerminalSurroundings where;
  where.term = term_name;
  where.kernel_vt = on_console;
  where.utf8 = in_utf8;
  where.codeset = in_utf8 ? "UTF-8" : "ANSI_X3.4-1968";
  return DecideCapabilities(ReadTerminfo(term_name), where);
}
std::string Take() { return Caps().take; }
std::string Restore() { return Caps().restore; }

// The raw modes the reader reads its keys in.
void ExpectRaw(const PtySession &r) {
  const termios now = r.Modes();
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(now.c_iflag & (IXON | ICRNL), 0u);
}

// Everything written after the program left the alternate screen the last time.
std::string AfterRestore(const PtySession &r) {
  const std::string restore = Restore();
  const std::size_t at = r.output().rfind(restore);
  return at == std::string::npos ? std::string("(never restored)") : r.output().substr(at + restore.size());
}

const std::string E = "\x1b";

// A terminal's answers to the sixteen palette questions, from entry `first` on.
std::string PaletteAnswers(int first = 0) {
  std::string answers;
  for (int n = first; n < 16; ++n) {
    const char *level = n == 0 ? "0000" : n < 8 ? "aaaa" : "ffff";
    answers += E + "]4;" + std::to_string(n) + ";rgb:" + level + "/" + level + "/" + level + E + "\\";
  }
  return answers;
}

// What a terminal with a palette and the kitty keyboard protocol answers,
// and what must then come after the switch back to the main screen.
const std::string kRichAnswers = PaletteAnswers() + E + "[?1u" + E + "[?62;22c";
const std::string kRichRestoreTail = std::string(kResetPalette) + PaletteAnswers();

// What the reader gives that terminal back with after these answers: the
// kitty keyboard mode popped first, the palette last.
TerminalCaps CapsAfter(const std::string &answers) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  decoder.Feed(answers, keys);
  TerminalCaps caps = Caps();
  TakeAnswers(decoder.Answers(), caps);
  return caps;
}
std::string RichRestore() { return CapsAfter(kRichAnswers).restore; }

std::int64_t Millis() { return PtySession::Millis(); }
constexpr int kHangGuardMs = PtySession::kHangGuardMs;

// From the cover on the screen: one Esc per page, each once the page has
// faded in and the program waits (the menu's Esc quits to the credits, the
// credits' ends the run). False when the menu or the credits never showed.
bool EscapeThroughEveryPage(PtySession &r) {
  r.WaitQuiet();
  r.Send("\x1b");
  if (!r.WaitFor("menu art")) return false;
  r.WaitQuiet();
  r.Send("\x1b");
  if (!r.WaitFor("credits page")) return false;
  r.WaitQuiet();
  r.Send("\x1b");
  return true;
}

class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes("tavrin.dat", kMagazine);
    term_name = "xterm-256color";
    on_console = false;
    in_utf8 = true;
  }

  // One reader, and a second one for the tests that need two. Declared
  // after the directory, so that both end before it is removed.
  TempDir dir_;
  PtySession reader_, second_;
};

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status); }

TEST_F(PtyTest, EscapeThroughCoverMenuAndCreditsEndsCleanly) {
  PtySession &r = reader_;
  r.Start(Tavrin());
  ASSERT_TRUE(r.WaitFor(kCoverText));
  ExpectRaw(r);
  EXPECT_NE(r.output().find(Take()), std::string::npos);
  ASSERT_TRUE(EscapeThroughEveryPage(r)) << r.output();
  EXPECT_EQ(ExitCode(r.WaitStatus()), 0);
  EXPECT_EQ(AfterRestore(r), "");
  EXPECT_TRUE(r.ModesAsBefore());
  EXPECT_FALSE(std::filesystem::exists("$$$$$$$$.$$$"));
  // What it never changed it does not reset: the user's cursor shape.
  EXPECT_EQ(r.output().find("\x1b[0 q"), std::string::npos);
}

// The Linux console: 16 colours, its own palette set from the DAC at every
// fade step, its own cursor as an underline, all given back on every way out.

// The palette sequences of the output, grouped into runs of consecutive ones.
std::vector<std::string> PaletteRuns(const std::string &out) {
  constexpr std::size_t kLength = 10;  // ESC ] P n rrggbb
  std::vector<std::string> runs;
  std::size_t run_end = std::string::npos;
  for (std::size_t at = out.find("\x1b]P"); at != std::string::npos; at = out.find("\x1b]P", at + kLength)) {
    if (at != run_end) runs.emplace_back();
    runs.back() += out.substr(at, kLength);
    run_end = at + kLength;
  }
  return runs;
}

std::string PaletteOf(const std::array<const char *, 16> &entries) {
  std::string run;
  for (int n = 0; n < 16; ++n) run += std::string("\x1b]P") + "0123456789abcdef"[n] + entries[static_cast<std::size_t>(n)];
  return run;
}

TEST_F(PtyTest, TheLinuxConsoleGetsSixteenColoursAndItsPaletteAtEveryFadeStep) {
  term_name = "linux";
  on_console = true;
  ASSERT_EQ(Caps().colours, TerminalColours::kLinuxConsole);
  PtySession &r = reader_;
  r.Start(Tavrin());
  ASSERT_TRUE(r.WaitFor(kCoverText));
  EXPECT_EQ(r.output().find(Take()), 0u);
  EXPECT_NE(Take().find("\x1b[?2c"), std::string::npos);
  ASSERT_TRUE(EscapeThroughEveryPage(r)) << r.output();
  EXPECT_EQ(ExitCode(r.WaitStatus()), 0);
  EXPECT_TRUE(r.ModesAsBefore());
  EXPECT_EQ(AfterRestore(r), "");
  EXPECT_NE(Restore().find("\x1b]R\x1b[?0c"), std::string::npos);

  // Colours only as SGR 0, 1, 30-37 and 40-47: no 256-colour or 24-bit code.
  const std::string &out = r.output();
  static const std::regex sgr("\x1b\\[([0-9;]*)m");
  static const std::regex allowed("0(;1)?;3[0-7];4[0-7]|0");
  int pens = 0;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), sgr); it != std::sregex_iterator(); ++it) {
    EXPECT_TRUE(std::regex_match((*it)[1].str(), allowed)) << (*it)[1].str();
    ++pens;
  }
  EXPECT_GT(pens, 0);
  // The palette: all 16 entries whenever it changes. The first frame sets
  // it; then each of the eight fades (the cover out, in and out, the menu in,
  // the credits out, in and out, the colours back at the end) changes it 63
  // times, its first step being the level it starts at.
  const std::vector<std::string> runs = PaletteRuns(out);
  EXPECT_EQ(runs.size(), 1u + 63u * 8u);
  const std::string standard =
      PaletteOf({"000000", "aa0000", "00aa00", "aa5500", "0000aa", "aa00aa", "00aaaa", "aaaaaa", "555555", "ff5555",
                 "55ff55", "ffff55", "5555ff", "ff55ff", "55ffff", "ffffff"});
  const std::string black = PaletteOf({"000000", "000000", "000000", "000000", "000000", "000000", "000000", "000000",
                                       "000000", "000000", "000000", "000000", "000000", "000000", "000000", "000000"});
  for (const std::string &run : runs) {
    ASSERT_EQ(run.size(), 160u) << "a palette change of other than 16 entries";
    for (std::size_t n = 0; n < 16; ++n) EXPECT_EQ(run[n * 10 + 3], "0123456789abcdef"[n]);
  }
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.front(), standard);
  EXPECT_EQ(runs.back(), standard);
  EXPECT_EQ(std::count(runs.begin(), runs.end(), black), 4) << "the four fades out end black";
  // The cursor is the console's own: shown at the end of each frame, never an underlined cell.
  EXPECT_EQ(out.find("\x1b[4m"), std::string::npos);
  EXPECT_EQ(out.find(";4;"), std::string::npos);
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
}

TEST_F(PtyTest, TheLinuxConsoleIsGivenBackOnEveryWayOut) {
  term_name = "linux";
  on_console = true;
  PtySession &r = reader_;
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signo));
    r.Start(Tavrin());
    ASSERT_TRUE(r.WaitFor(kCoverText));
    kill(r.pid(), signo);
    r.WaitStatus();
    EXPECT_EQ(AfterRestore(r), signo == SIGINT ? "^C\r\n" : "");
    EXPECT_TRUE(r.ModesAsBefore());
  }
  r.Start(Tavrin());
  ASSERT_TRUE(r.WaitFor(kCoverText));
  kill(r.pid(), SIGSEGV);
  r.WaitStatus();
  EXPECT_NE(r.output().find(Restore()), std::string::npos)
      << testing::PrintToString(r.output().substr(r.output().size() > 200 ? r.output().size() - 200 : 0));
  EXPECT_TRUE(r.ModesAsBefore());
}

// The screen a terminal shows after these bytes, played into libvterm as a
// terminal that takes no UTF-8: its rows as text, lines drawn from the
// line-drawing set as '-', '|' and '+'.
std::vector<std::string> SevenBitScreen(const std::string &bytes) {
  VTerm *vt = vterm_new(kScreenRows, kScreenColumns);
  vterm_set_utf8(vt, 0);
  VTermScreen *screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, bytes.data(), bytes.size());
  std::vector<std::string> rows;
  for (int r = 0; r < kScreenRows; ++r) {
    std::string row;
    for (int c = 0; c < kScreenColumns; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
      const std::uint32_t g = cell.chars[0];
      row += g == 0 ? ' ' : g < 0x80 ? static_cast<char>(g) : g == 0x2500 ? '-' : g == 0x2502 ? '|'
             : g >= 0x250C && g <= 0x253C ? '+' : g == 0x2592 ? ':' : '?';
    }
    rows.push_back(row);
  }
  vterm_free(vt);
  return rows;
}

bool Shows(const std::vector<std::string> &rows, const std::string &text) {
  return std::any_of(rows.begin(), rows.end(), [&](const std::string &row) { return row.find(text) != std::string::npos; });
}

// In a locale that is not UTF-8 (LANG=C, as over ssh and in containers) no
// byte above 0x7F reaches the terminal, every page reads in a terminal that
// takes none, the terminal comes back as it was, and one line then says
// what a UTF-8 locale shows.
TEST_F(PtyTest, ALocaleThatIsNotUtf8GetsSevenBitsAndOneNoteAtTheEnd) {
  const std::string magazine =
      "test issue\r\n" + std::string(kCoverMarker) + "\r\n@X0E\xC9\xCD\xCD\xBB caf\x82 \xDB\xB1\r\n@X07\xBA cover \xBA\r\n" +
      std::string(kEndMarker) + "\r\n" + std::string(kMenuMarker) + "\r\n@X1F\xDA\xC4 menu art \xC4\xBF\r\n" +
      std::string(kEndMarker) + "\r\n" + std::string(kCreditsMarker) + "\r\n@X0A\xB3 credits page \xB3\r\n" +
      std::string(kEndMarker) + "\r\n";
  WriteBytes("tavrin.dat", magazine);
  in_utf8 = false;
  for (const char *term : {"xterm-256color", "screen", "vt100", "linux"}) {
    SCOPED_TRACE(term);
    term_name = term;
    PtySession &r = reader_;
    PtyLaunch launch = Tavrin();
    launch.set_env.emplace_back("LC_ALL", "C");
    r.Start(launch);
    struct Page {
      const char *text;
      std::vector<std::string> rows;  // each shown on a row of its own
    };
    const Page pages[] = {
        {"caf", {"+--+ cafe ", "| cover |"}},
        {"menu art", {"- menu art -+"}},  // the cursor's block hides the corner
        {"credits page", {"| credits page |"}},
    };
    for (const Page &page : pages) {
      ASSERT_TRUE(r.WaitFor(page.text)) << r.output();
      r.WaitQuiet();
      const std::vector<std::string> rows = SevenBitScreen(r.output());
      for (const std::string &row : page.rows)
        EXPECT_TRUE(Shows(rows, row)) << row << " not in:\n" << testing::PrintToString(rows);
      r.Send("\x1b");
    }
    EXPECT_EQ(ExitCode(r.WaitStatus()), 0);
    const std::string &out = r.output();
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }), 0);
    EXPECT_EQ(AfterRestore(r),
              "tavrin: the locale's character set is ANSI_X3.4-1968, not UTF-8: the pages were drawn in ASCII; a "
              "UTF-8 locale (LANG=C.UTF-8) shows their real glyphs\r\n");
    EXPECT_TRUE(r.ModesAsBefore());
  }
}

TEST_F(PtyTest, CtrlCIsCtrlBreak) {
  PtySession &r = reader_;
  r.Start(Tavrin());
  ASSERT_TRUE(r.WaitFor(kCoverText));
  r.Send("\x03");
  EXPECT_EQ(ExitCode(r.WaitStatus()), 255);
  EXPECT_EQ(AfterRestore(r), "^C\r\n");
  EXPECT_TRUE(r.ModesAsBefore());
}

// Every signal whose default action ends the process goes through the
// ending path instead: the terminal restored, the exit code 128 + signal.
// The crash signals end with their own default action, the terminal
// restored first.
struct SignalCase {
  const char *name;
  int signo;
  bool crash;
};

void PrintTo(const SignalCase &c, std::ostream *os) { *os << c.name; }

const SignalCase kSignalCases[] = {
    {"INT", SIGINT, false},     {"TERM", SIGTERM, false},       {"HUP", SIGHUP, false},
    {"QUIT", SIGQUIT, false},   {"USR1", SIGUSR1, false},       {"USR2", SIGUSR2, false},
    {"ALRM", SIGALRM, false},   {"VTALRM", SIGVTALRM, false},   {"PROF", SIGPROF, false},
    {"XCPU", SIGXCPU, false},   {"IO", SIGIO, false},           {"PWR", SIGPWR, false},
    {"STKFLT", SIGSTKFLT, false}, {"RTMIN", SIGRTMIN, false},   {"RTMAX", SIGRTMAX, false},
    {"SEGV", SIGSEGV, true},    {"ABRT", SIGABRT, true},        {"BUS", SIGBUS, true},
    {"ILL", SIGILL, true},      {"FPE", SIGFPE, true},          {"SYS", SIGSYS, true},
    {"TRAP", SIGTRAP, true},
};

class SignalTest : public PtyTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalTest, RestoresTheTerminal) {
  const SignalCase &c = GetParam();
  PtySession &r = reader_;
  // A terminal whose palette and keyboard mode the reader changes: both
  // come back on every way out.
  r.Start(Tavrin({.typed_ahead = kRichAnswers}));
  ASSERT_TRUE(r.WaitFor(kCoverText));
  kill(r.pid(), c.signo);
  const int status = r.WaitStatus();
  if (c.crash) {
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, c.signo);
    EXPECT_NE(r.output().find(RichRestore()), std::string::npos);
  } else {
    EXPECT_EQ(ExitCode(status), c.signo == SIGINT ? 255 : 128 + c.signo);
    EXPECT_EQ(AfterRestore(r), kRichRestoreTail + (c.signo == SIGINT ? "^C\r\n" : ""));
  }
  EXPECT_TRUE(r.ModesAsBefore());
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest, ::testing::ValuesIn(kSignalCases),
                         [](const ::testing::TestParamInfo<SignalCase> &info) { return info.param.name; });

// Every way out the user or the system can take, while the reader pauses
// (the cover fading in) and while it waits for a key: the exit status it
// gives, what it writes after the terminal is back, the modes as found.
struct WayOut {
  const char *name;
  int signo;          // 0: the keys instead
  const char *keys;
  int status;
  const char *after;  // written after the restore
};

const WayOut kWaysOut[] = {
    {"Ctrl-C", 0, "\x03", 255, "^C\r\n"},
    {"SIGINT", SIGINT, "", 255, "^C\r\n"},
    {"SIGTERM", SIGTERM, "", 128 + SIGTERM, ""},
    {"SIGHUP", SIGHUP, "", 129, ""},
    {"SIGQUIT", SIGQUIT, "", 128 + SIGQUIT, ""},
    {"SIGUSR1", SIGUSR1, "", 128 + SIGUSR1, ""},
};

TEST_F(PtyTest, EveryWayOutInAPauseOrAKeyWaitGivesItsStatusAndRestores) {
  PtySession &r = reader_;
  for (bool in_pause : {true, false}) {
    for (const WayOut &w : kWaysOut) {
      SCOPED_TRACE(std::string(w.name) + (in_pause ? " during the fade" : " at the key wait"));
      r.Start(Tavrin());
      ASSERT_TRUE(r.WaitFor(kCoverText));
      if (!in_pause) r.WaitQuiet();
      if (w.signo != 0)
        kill(r.pid(), w.signo);
      else
        r.Send(w.keys);
      EXPECT_EQ(ExitCode(r.WaitStatus()), w.status);
      EXPECT_EQ(AfterRestore(r), w.after);
      EXPECT_TRUE(r.ModesAsBefore());
    }
  }
}

// The terminal going away under the reader, its SIGHUP held back so that
// only the failed reads and writes tell: it ends as after a hang-up, in a
// pause and at a key wait alike.
TEST_F(PtyTest, ATerminalThatGoesAwayEndsAsAHangUp) {
  PtySession &r = reader_;
  for (bool in_pause : {true, false}) {
    SCOPED_TRACE(in_pause ? "during the fade" : "at the key wait");
    r.Start(Tavrin({.before_exec = [] {
      sigset_t hang_up;
      sigemptyset(&hang_up);
      sigaddset(&hang_up, SIGHUP);
      sigprocmask(SIG_BLOCK, &hang_up, nullptr);
    }}));
    ASSERT_TRUE(r.WaitFor(kCoverText));
    if (!in_pause) r.WaitQuiet();
    // The master closed, its descriptor left open on /dev/null for the session.
    const int null_fd = open("/dev/null", O_RDWR);
    ASSERT_GE(null_fd, 0);
    ASSERT_EQ(dup2(null_fd, r.master()), r.master());
    close(null_fd);
    EXPECT_EQ(ExitCode(r.WaitStatus(false)), 129);
  }
}

// SIGPIPE and SIGXFSZ end nothing: the write they would interrupt fails, and
// a failed write of the scratch file ends in the run-time error report.
TEST_F(PtyTest, PipeAndFileSizeSignalsAreIgnored) {
  for (int signo : {SIGPIPE, SIGXFSZ}) {
    SCOPED_TRACE(strsignal(signo));
    PtySession &r = reader_;
    r.Start(Tavrin());
    ASSERT_TRUE(r.WaitFor(kCoverText));
    r.WaitQuiet();
    kill(r.pid(), signo);
    const std::size_t mark = r.output().size();
    r.Send("\x1b");
    ASSERT_TRUE(r.WaitFor("menu art", mark)) << "still running";
    r.Send("\x03");
    EXPECT_EQ(ExitCode(r.WaitStatus()), 255);
    EXPECT_TRUE(r.ModesAsBefore());
  }
}

TEST_F(PtyTest, AFileSizeLimitEndsInTheReportOfAFullDisk) {
  PtySession &r = reader_;
  r.Start(Tavrin({.before_exec = [] {
    rlimit none{0, 0};
    setrlimit(RLIMIT_FSIZE, &none);
  }}));
  EXPECT_EQ(ExitCode(r.WaitStatus()), 101);
  EXPECT_TRUE(std::regex_match(AfterRestore(r), std::regex("Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
      << AfterRestore(r);
  EXPECT_TRUE(r.ModesAsBefore());
}

// A FIFO or a device where a file should be once hung the reader for good.
// Each is refused at once with access denied, and nothing else is touched.
TEST_F(PtyTest, NoRegularFileAtANameIsRefused) {
  struct Case {
    const char *name;
    std::function<void()> plant;
    std::string said;  // after the report, on standard error
  };
  const std::string scratch = "$$$$$$$$.$$$";
  const std::string kNotRegular = "tavrin: tavrin.dat: not a regular file\r\n";
  const Case cases[] = {
      {"the data file a FIFO",
       [] {
         std::filesystem::remove("tavrin.dat");
         ASSERT_EQ(mkfifo("tavrin.dat", 0666), 0);
       },
       kNotRegular},
      {"the data file a link to /dev/zero",
       [] {
         std::filesystem::remove("tavrin.dat");
         std::filesystem::create_symlink("/dev/zero", "tavrin.dat");
       },
       kNotRegular},
      {"a FIFO at the scratch name", [&] { ASSERT_EQ(mkfifo(scratch.c_str(), 0666), 0); }, ""},
      {"a hard link at the scratch name", [&] { std::filesystem::create_hard_link("precious", scratch); }, ""},
      {"a symbolic link at the scratch name", [&] { std::filesystem::create_symlink("precious", scratch); }, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes("tavrin.dat", kMagazine);
    WriteBytes("precious", "keep me\r\n");
    c.plant();
    PtySession &r = reader_;
    r.Start(Tavrin());
    EXPECT_EQ(ExitCode(r.WaitStatus()), 5);
    const std::string after = AfterRestore(r);
    EXPECT_TRUE(std::regex_match(after.substr(0, after.size() - std::min(after.size(), c.said.size())),
                                 std::regex("Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
        << after;
    EXPECT_EQ(after.substr(after.size() - std::min(after.size(), c.said.size())), c.said);
    EXPECT_TRUE(r.ModesAsBefore());
    EXPECT_EQ(ReadBytes("precious"), "keep me\r\n");
    std::filesystem::remove("tavrin.dat");
    std::filesystem::remove(scratch);
  }
}

// What a process has read so far, from /proc; -1 if it cannot be read.
std::int64_t BytesRead(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  for (std::string field; in >> field;) {
    std::int64_t value = 0;
    if (!(in >> value)) break;
    if (field == "rchar:") return value;
  }
  return -1;
}

// A data file of 1 TiB (a hole, no disk used) that holds no section: the
// search reads it to its end. A signal to end is acted on meanwhile.
TEST_F(PtyTest, AnEndingSignalEndsALongFileOperation) {
  struct Case {
    int signo;
    int exit_code;
  };
  for (Case c : {Case{SIGTERM, 143}, Case{SIGHUP, 129}, Case{SIGINT, 255}}) {
    SCOPED_TRACE(strsignal(c.signo));
    WriteBytes("tavrin.dat", "");
    std::filesystem::resize_file("tavrin.dat", std::uintmax_t{1} << 40);
    PtySession &r = reader_;
    r.Start(Tavrin());
    // Well into the search: 256 MiB read.
    const std::int64_t until = Millis() + kHangGuardMs;
    while (BytesRead(r.pid()) < (std::int64_t{256} << 20) && Millis() < until) r.Pump(10);
    ASSERT_GE(BytesRead(r.pid()), std::int64_t{256} << 20);
    kill(r.pid(), c.signo);
    EXPECT_EQ(ExitCode(r.WaitStatus()), c.exit_code);
    EXPECT_NE(r.output().find(Restore()), std::string::npos);
    EXPECT_TRUE(r.ModesAsBefore());
  }
}

// The system call a process waits in, from /proc; -1 if it runs or cannot be read.
long WaitingIn(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return in >> number ? number : -1;
}

bool SignalPending(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if ((line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) &&
        line.find_first_not_of("0\t ", 7) != std::string::npos)
      return true;
  }
  return false;
}

// A terminal that reads nothing holds the reader in a write, where the first
// signal can only ask; the second one restores the terminal and ends it.
TEST_F(PtyTest, ASecondSignalEndsAReaderStuckOnAStalledTerminal) {
  // A cover whose every cell has colours of its own, so that each step of
  // its fade-in is a large frame, far more than the pty holds.
  const char kDigits[] = "0123456789ABCDEF";
  std::string cover;
  for (int row = 0; row < 24; ++row) {
    for (int cell = 0; cell < 50; ++cell)
      cover += std::string("@X") + kDigits[(row + cell) % 8] + kDigits[(row * 3 + cell) % 16] + "#";
    cover += "\r\n";
  }
  WriteBytes("tavrin.dat", "=Cover=\r\n" + cover + "=End=\r\n");
  PtySession &r = reader_;
  r.Start(Tavrin({.typed_ahead = kRichAnswers}));  // and nothing read from the terminal
  const std::int64_t until = Millis() + kHangGuardMs;
  while (WaitingIn(r.pid()) != SYS_write && Millis() < until) usleep(10000);
  ASSERT_EQ(WaitingIn(r.pid()), SYS_write) << "the reader never blocked in a write";
  kill(r.pid(), SIGTERM);
  while (SignalPending(r.pid()) && Millis() < until) usleep(10000);
  usleep(100000);
  ASSERT_EQ(WaitingIn(r.pid()), SYS_write) << "the first signal ended the wait";
  kill(r.pid(), SIGTERM);
  EXPECT_EQ(ExitCode(r.WaitStatus(false)), 143);
  EXPECT_NE(r.output().find(RichRestore()), std::string::npos);
  EXPECT_TRUE(r.ModesAsBefore());
}

// Started bare with tavrin.dat a link to the scratch file beside it,
// emptying the scratch file would empty the magazine, and the end would
// delete it: refused before anything changes.
TEST_F(PtyTest, TheDataFileAsTheScratchFileIsRefusedAndKept) {
  const std::string scratch = "$$$$$$$$.$$$";
  struct Case {
    const char *name;
    std::function<void()> plant;
    std::string kept;  // the name that holds the magazine
  };
  const Case cases[] = {
      {"tavrin.dat a link to the scratch file",
       [&] {
         std::filesystem::rename("tavrin.dat", scratch);
         std::filesystem::create_symlink(scratch, "tavrin.dat");
       },
       scratch},
      {"tavrin.dat a link to the scratch file by its full path",
       [&] {
         std::filesystem::rename("tavrin.dat", scratch);
         std::filesystem::create_symlink(std::filesystem::absolute(scratch), "tavrin.dat");
       },
       scratch},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes("tavrin.dat", kMagazine);
    c.plant();
    PtySession &r = reader_;
    r.Start(Tavrin());
    EXPECT_EQ(ExitCode(r.WaitStatus()), 5);
    EXPECT_TRUE(std::regex_match(AfterRestore(r),
                                 std::regex("tavrin: 'tavrin\\.dat' and '\\$\\$\\$\\$\\$\\$\\$\\$\\.\\$\\$\\$' "
                                            "are one file; it is left as it is\r\n"
                                            "Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
        << AfterRestore(r);
    EXPECT_TRUE(r.ModesAsBefore());
    EXPECT_EQ(ReadBytes(c.kept), kMagazine) << "the magazine is as it was";
    EXPECT_TRUE(std::filesystem::is_symlink("tavrin.dat"));
    std::filesystem::remove("tavrin.dat");
    std::filesystem::remove(scratch);
  }
}

// A second reader in the same directory must not change or remove the page
// that the first one shows: it is refused before it touches the scratch file.
TEST_F(PtyTest, ASecondReaderInTheDirectoryIsRefused) {
  PtySession &first = reader_;
  first.Start(Tavrin());
  ASSERT_TRUE(first.WaitFor(kCoverText));
  first.WaitQuiet();
  const std::string page = ReadBytes("$$$$$$$$.$$$");

  second_.Start(Tavrin());
  EXPECT_EQ(ExitCode(second_.WaitStatus()), 5);
  EXPECT_TRUE(std::regex_match(AfterRestore(second_),
                               std::regex("tavrin: '\\$\\$\\$\\$\\$\\$\\$\\$\\.\\$\\$\\$' is in use by another reader\r\n"
                                          "Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
      << AfterRestore(second_);
  EXPECT_TRUE(second_.ModesAsBefore());
  EXPECT_EQ(ReadBytes("$$$$$$$$.$$$"), page);

  // The first one reads on: the menu next, then the credits and a clean end.
  first.Send("\x1b");
  ASSERT_TRUE(first.WaitFor("menu art"));
  first.WaitQuiet();
  first.Send("\x1b");
  ASSERT_TRUE(first.WaitFor("credits page"));
  first.WaitQuiet();
  first.Send("\x1b");
  EXPECT_EQ(ExitCode(first.WaitStatus()), 0);
  EXPECT_TRUE(first.ModesAsBefore());
}

TEST_F(PtyTest, ASmallTerminalShowsTheSizeNeededUntilItGrows) {
  PtySession &r = reader_;
  r.Start(Tavrin({.columns = 80, .rows = 24}));
  ASSERT_TRUE(r.WaitFor("80 x 25 needed, this terminal is 80 x 24. Enlarge it, or press q to leave."));
  EXPECT_NE(r.output().find("\x1b[8;25;80t"), std::string::npos) << "asks the terminal to grow";
  EXPECT_EQ(r.output().find(kCoverText), std::string::npos);

  const std::size_t mark = r.output().size();
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  ASSERT_EQ(ioctl(r.master(), TIOCSWINSZ, &size), 0);  // the kernel sends SIGWINCH
  ASSERT_TRUE(r.WaitFor(kCoverText, mark));

  r.Send("\x03");
  EXPECT_EQ(ExitCode(r.WaitStatus()), 255);
  // It gives the size back, since it asked for another.
  const std::size_t restore = r.output().rfind(Restore());
  ASSERT_NE(restore, std::string::npos);
  EXPECT_NE(r.output().find("\x1b[8;24;80t", restore), std::string::npos);
  EXPECT_TRUE(r.ModesAsBefore());
}

// The keys a user tries to leave with leave a terminal too small to show
// anything, the terminal restored; the rest are dropped.
TEST_F(PtyTest, ATooSmallTerminalCanBeLeft) {
  struct Case {
    int columns, rows;
    std::string key;
    int exit_code;
    std::string after;
  };
  const Case cases[] = {
      {20, 10, "q", 1, "tavrin: the terminal is 20 x 10, smaller than 80 x 25\r\n"},
      {20, 10, "\x1b", 1, "tavrin: the terminal is 20 x 10, smaller than 80 x 25\r\n"},
      {80, 24, "Q", 1, "tavrin: the terminal is 80 x 24, smaller than 80 x 25\r\n"},
      {20, 10, "\x03", 255, "^C\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows) + ", key " + std::to_string(c.key[0]));
    PtySession &r = reader_;
    r.Start(Tavrin({.columns = c.columns, .rows = c.rows}));
    // The first line says what is needed; the message is cut between words.
    ASSERT_TRUE(r.WaitFor("80 x 25 needed"));
    if (c.columns == 20) EXPECT_NE(r.output().find("80 x 25 needed, this\x1b["), std::string::npos);
    r.WaitQuiet();
    r.Send(" ");  // any other key is dropped
    r.Send("x");
    r.Pump(200);
    EXPECT_EQ(waitpid(r.pid(), nullptr, WNOHANG), 0) << "ended on another key";
    r.Send(c.key);
    EXPECT_EQ(ExitCode(r.WaitStatus()), c.exit_code);
    // The line after the restore is the last word: nothing is asked of the
    // terminal after it (the size request's give-back comes first).
    const std::string after = AfterRestore(r);
    ASSERT_GE(after.size(), c.after.size());
    EXPECT_EQ(after.substr(after.size() - c.after.size()), c.after);
    EXPECT_TRUE(r.ModesAsBefore());
  }
}

// The wheel as Up and Down: alternate scroll is turned on, and off at the
// end unless the terminal said it was on already.
TEST_F(PtyTest, AlternateScrollIsGivenBackAsItWasFound) {
  struct Case {
    const char *name;
    std::string answers;
    bool turned_off;
  };
  const std::string E = "\x1b";
  const Case cases[] = {
      {"no answer", "", true},
      {"it was off", E + "[?1007;2$y" + E + "[?62;22c", true},
      {"it was on", E + "[?1007;1$y" + E + "[?62;22c", false},
      {"it is always on", E + "[?1007;3$y" + E + "[?62;22c", false},
  };
  std::string restore_keeping_it = Restore();
  restore_keeping_it.erase(restore_keeping_it.find(kAlternateScrollOff), kAlternateScrollOff.size());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PtySession &r = reader_;
    r.Start(Tavrin({.typed_ahead = c.answers}));
    ASSERT_TRUE(r.WaitFor(kCoverText));
    const std::string question = QuestionFor(Caps());
    EXPECT_EQ(question.find(kAskAlternateScroll), 0u) << "asked before anything else";
    EXPECT_NE(r.output().find(question), std::string::npos);
    EXPECT_NE(r.output().find("\x1b[?1007h"), std::string::npos);
    r.WaitQuiet();
    r.Send("\x03");
    EXPECT_EQ(ExitCode(r.WaitStatus()), 255);
    const std::string &out = r.output();
    EXPECT_EQ(out.find("\x1b[?1007l") != std::string::npos, c.turned_off);
    EXPECT_NE(out.find(c.turned_off ? Restore() : restore_keeping_it), std::string::npos);
    EXPECT_TRUE(r.ModesAsBefore());
  }
}

// Synchronized-update markers only for a terminal that answers the mode
// question with "known", before its answer to DA1; each frame closes what it
// opened. A palette read back whole is drawn in and given back; the kitty
// keyboard protocol is switched on and off again. The answers are typed
// ahead, as a terminal answers at once.
struct AnswerCase {
  const char *name;
  std::string answers;
  bool synchronized;
  bool palette = false;
  bool kitty = false;
};

const AnswerCase kAnswerCases[] = {
    {"NoAnswerAtAll", "", false},
    {"OnlyDeviceAttributes", E + "[?62;22c", false},
    {"ModeReset", E + "[?2026;2$y" + E + "[?62;22c", true},
    {"ModeSetWithALongDeviceAnswer", E + "[?2026;1$y" + E + "[?64;1;2;6;9;15;16;17;18;21;22;28;29c", true},
    {"ModeUnknown", E + "[?2026;0$y" + E + "[?62;22c", false},
    {"ModePermanentlyOff", E + "[?2026;4$y" + E + "[?62;22c", false},
    {"ModeAnswerAfterDeviceAttributes", E + "[?62;22c" + E + "[?2026;2$y", false},
    {"WholePalette", E + "[?2026;2$y" + PaletteAnswers() + E + "[?62;22c", true, true},
    {"PaletteWithoutItsFirstEntry", PaletteAnswers(1) + E + "[?62;22c", false},
    {"PaletteAfterDeviceAttributes", E + "[?62;22c" + PaletteAnswers(), false},
    {"KittyKeyboard", E + "[?0u" + E + "[?62;22c", false, false, true},
    {"KittyKeyboardAndPalette", PaletteAnswers() + E + "[?0u" + E + "[?62;22c", false, true, true},
    {"KittyKeyboardAfterDeviceAttributes", E + "[?62;22c" + E + "[?0u", false},
};

void PrintTo(const AnswerCase &c, std::ostream *os) { *os << c.name; }

class SynchronizedOutput : public PtyTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(SynchronizedOutput, OnlyWhereTheTerminalKnowsIt) {
  const AnswerCase &c = GetParam();
  PtySession &r = reader_;
  r.Start(Tavrin({.typed_ahead = c.answers}));
  ASSERT_TRUE(r.WaitFor(kCoverText));
  EXPECT_NE(r.output().find(QuestionFor(Caps())), std::string::npos);
  r.WaitQuiet();  // the cover's fade-in, every step of it a frame
  if (!c.synchronized) {
    // Late: changes nothing, and is no key (its ESC would leave the cover).
    const std::size_t mark = r.output().size();
    r.Send(E + "[?2026;2$y");
    r.WaitQuiet();
    EXPECT_EQ(r.output().size(), mark);
  }
  // Where the terminal tells Esc apart, it sends it so.
  r.Send(c.kitty ? E + "[27u" : E);
  ASSERT_TRUE(r.WaitFor("menu art"));
  r.WaitQuiet();
  r.Send(c.kitty ? E + "[99;5u" : "\x03");  // Ctrl-C
  EXPECT_EQ(ExitCode(r.WaitStatus()), 255);
  EXPECT_TRUE(r.ModesAsBefore());
  const std::string &output = r.output();

  // The palette: sixteen sets per fade step, in colours 0-15 only, and the
  // terminal's own colours back at the end, then the ones it showed.
  const std::regex palette_set("\x1b\\]4;[0-9]+;rgb:[0-9a-f]{2}/[0-9a-f]{2}/[0-9a-f]{2}\x1b\\\\");
  const auto sets = std::distance(std::sregex_iterator(output.begin(), output.end(), palette_set), std::sregex_iterator());
  const std::size_t reset = output.rfind(kResetPalette);
  if (c.palette) {
    EXPECT_GE(sets, 16 * 64 * 2) << "sixteen entries at each step of the cover's fade-in and the menu's fades";
    EXPECT_EQ(sets % 16, 0);
    EXPECT_EQ(output.find("38;2;"), std::string::npos);
    EXPECT_EQ(output.find("38;5;"), std::string::npos);
    ASSERT_NE(reset, std::string::npos);
    EXPECT_EQ(output.substr(reset + kResetPalette.size()).substr(0, PaletteAnswers().size()), PaletteAnswers());
    EXPECT_GT(reset, output.rfind(Caps().leave_screen)) << "after the switch back to the main screen";
  } else {
    EXPECT_EQ(sets, 0);
    EXPECT_EQ(reset, std::string::npos);
  }
  // The kitty keyboard mode: pushed after the switch to the alternate screen,
  // popped before the switch back.
  const std::size_t push = output.find(kPushKittyKeys), pop = output.rfind(kPopKittyKeys);
  if (c.kitty) {
    ASSERT_NE(push, std::string::npos);
    ASSERT_NE(pop, std::string::npos);
    EXPECT_GT(push, output.find(Caps().enter_screen));
    EXPECT_EQ(output.substr(pop + kPopKittyKeys.size(), Restore().size()), Restore());
  } else {
    EXPECT_EQ(push, std::string::npos);
    EXPECT_EQ(pop, std::string::npos);
  }

  std::string seen;
  const std::regex markers("\x1b\\[\\?2026[hl]");
  const std::string &out = r.output();
  for (auto it = std::sregex_iterator(out.begin(), out.end(), markers); it != std::sregex_iterator(); ++it)
    seen += it->str().back();
  if (!c.synchronized) {
    EXPECT_EQ(seen, "");
    return;
  }
  EXPECT_GT(seen.size(), 20u) << "every frame, the fades' included";
  std::string pairs;
  for (std::size_t i = 0; i < seen.size() / 2; ++i) pairs += "hl";
  EXPECT_EQ(seen, pairs) << "opened and closed in turn, nothing closed twice";
}

INSTANTIATE_TEST_SUITE_P(Answers, SynchronizedOutput, ::testing::ValuesIn(kAnswerCases),
                         [](const ::testing::TestParamInfo<AnswerCase> &info) { return info.param.name; });

// A page of 30 lines of 255 BELs: each key redraws 24 of them, and the
// terminal rings once.
TEST_F(PtyTest, ABellRingsOncePerFrame) {
  std::string bells;
  for (int i = 0; i < 30; ++i) bells += std::string(255, '\a') + "\r\n";
  WriteBytes("tavrin.dat", "=Cover=\r\n" + bells + "=End=\r\n=Menu=\r\nmenu art\r\n=End=\r\n");
  PtySession &r = reader_;
  r.Start(Tavrin());
  ASSERT_TRUE(r.WaitFor("\a"));
  r.WaitQuiet();
  for (const char *key : {"\x1b[B", "\x1b[B", "\x1b[A"}) {
    SCOPED_TRACE(key + 1);
    const std::size_t mark = r.output().size();
    r.Send(key);
    r.WaitQuiet();
    const std::string after = r.output().substr(mark);
    EXPECT_EQ(std::count(after.begin(), after.end(), '\a'), 1);
  }
  r.Send("\x03");
  EXPECT_EQ(ExitCode(r.WaitStatus()), 255);
}

TEST_F(PtyTest, ABigEnoughTerminalIsNotAskedToChangeSize) {
  PtySession &r = reader_;
  r.Start(Tavrin({.columns = 100, .rows = 30}));
  ASSERT_TRUE(r.WaitFor(kCoverText));
  r.Send("\x03");
  EXPECT_EQ(ExitCode(r.WaitStatus()), 255);
  EXPECT_FALSE(std::regex_search(r.output(), std::regex("\x1b\\[8;[0-9]+;[0-9]+t")));
}

TEST_F(PtyTest, SuspendHandsTheTerminalBackAndResumeRepaints) {
  struct Case {
    const char *name;
    bool by_key;
  };
  for (Case c : {Case{"Ctrl-Z key", true}, Case{"SIGTSTP", false}}) {
    SCOPED_TRACE(c.name);
    PtySession &r = reader_;
    r.Start(Tavrin({.as_job = true}));
    ASSERT_TRUE(r.WaitFor(kCoverText));
    ExpectRaw(r);
    if (c.by_key) {
      r.Send("\x1a");
    } else {
      const pid_t group = tcgetpgrp(r.master());
      ASSERT_GT(group, 0);
      kill(-group, SIGTSTP);
    }
    ASSERT_TRUE(r.WaitStopped());
    r.Pump(50);
    EXPECT_EQ(AfterRestore(r), "");
    EXPECT_TRUE(r.ModesAsBefore());

    const std::size_t mark = r.output().size();
    r.Continue();
    ASSERT_TRUE(r.WaitFor(Take(), mark));
    ASSERT_TRUE(r.WaitFor(kCoverText, mark)) << "the whole screen comes back";
    ExpectRaw(r);

    r.Send("\x03");
    EXPECT_EQ(ExitCode(r.WaitStatus()), 255);
    EXPECT_TRUE(r.ModesAsBefore());
  }
}

TEST_F(PtyTest, CtrlZIsIgnoredWhenNothingCouldContinueTheProgram) {
  PtySession &r = reader_;
  r.Start(Tavrin());  // the program leads its own session, with no shell above it
  ASSERT_TRUE(r.WaitFor(kCoverText));
  const std::size_t mark = r.output().size();
  r.Send("\x1a");
  r.Pump(300);
  int status = 0;
  EXPECT_EQ(waitpid(r.pid(), &status, WNOHANG | WUNTRACED), 0) << "it stopped";
  EXPECT_EQ(r.output().find(Restore(), mark), std::string::npos);
  ExpectRaw(r);
  r.Send("\x03");
  EXPECT_EQ(ExitCode(r.WaitStatus()), 255);
}

TEST_F(PtyTest, WithoutATerminalItSaysSoInOneLine) {
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    PtySession::Exec(Tavrin());
  }
  close(out[1]);
  close(err[1]);
  auto drain = [](int fd) {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return s;
  };
  const std::string stdout_text = drain(out[0]);
  const std::string stderr_text = drain(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(ExitCode(status), 0);
  EXPECT_EQ(stdout_text, "");
  ASSERT_FALSE(stderr_text.empty());
  EXPECT_EQ(std::count(stderr_text.begin(), stderr_text.end(), '\n'), 1);
  EXPECT_EQ(stderr_text.back(), '\n');
  EXPECT_NE(stderr_text.find("terminal"), std::string::npos);
  // Nothing was touched: no scratch file beside the data file.
  int files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(dir_.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

}  // namespace
