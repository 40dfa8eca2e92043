// Every program of the package, with a hostile name or value at every place a
// message can carry one: a name that retitles the terminal (ESC ] 0 ; ...
// BEL), clears it (ESC [ 2 J), moves to the line start (CR), holds the C1
// CSI as UTF-8 and as a lone byte, a quote, DEL and a line end. What reaches
// the terminal must be the name quoted: no byte below 0x20 but the line end,
// no DEL, no C1 control, no invalid UTF-8.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "pty_session.h"
#include "run_command.h"
#include "temp_dir.h"
#include "test_magazine.h"
#include "utf8.h"

namespace {

namespace fs = std::filesystem;

// Without '/', so that it can name a file; ends in a line end, as
// `tavrin *` can hand over a name that holds one.
const std::string kHostile = "\x1b]0;pwned\x07\x1b[2J\r\xc2\x9b" "31m\x9b'\x7f\n";
// How every message writes it, the start of its quoted form.
const std::string kQuotedStart = "''$'\\033'']0;pwned'$'\\a\\033''[2J'$'\\r\\302\\233''31m'$'\\233'";
// As a library's sentence (SDL's) carries it: escapes without quotes.
const std::string kEscapedStart = "\\x1B]0;pwned\\x07\\x1B[2J\\x0D\\xC2\\x9B31m\\x9B'\\x7F";

// The first byte the terminal would act on, or npos: valid UTF-8 with no
// control but the line end (and CR right before one, on a pty).
std::size_t FirstLiveByte(const std::string &text) {
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\n' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      ++i;
      continue;
    }
    const Utf8Char c = DecodeUtf8(text, i);
    if (!c.valid || c.character < 0x20 || (c.character >= 0x7F && c.character <= 0x9F)) return i;
    i += static_cast<std::size_t>(c.length);
  }
  return std::string::npos;
}

struct HostileCase {
  std::string what;
  std::string program;
  std::vector<std::string> args;
  int status;
  std::string said = kQuotedStart;  // a piece of what must be written
  std::vector<std::pair<std::string, std::string>> env = {};
};

class HostileNames : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes("tavrin.dat", TestMagazine());
    // Files under the hostile name: a data file with findings, a source with
    // a refused character, a score with an error, a song far too short.
    WriteBytes(kHostile + ".dat", "no sections here\r\n");
    WriteBytes(kHostile + ".txt", "=Cover=\n\xe2\x80\x9c\n=End=\n");
    WriteBytes("curly.txt", "=Cover=\n\xe2\x80\x9c\n=End=\n");
    WriteBytes(kHostile + ".score", "title \"x\"\nbogus line\n");
    WriteBytes(kHostile + ".hsc", "short");
    std::ifstream in(std::string(TAVRIN_SONG_SCORES) + "/song4.score");
    std::string score((std::istreambuf_iterator<char>(in)), {}), line;
    score = std::regex_replace(score, std::regex("^title \"[^\"]*\""), "title \"" + kHostile.substr(0, 14) + "\"");
    WriteBytes("titled.score", score);
    WriteBytes("plain-file", "");
  }
  TempDir dir_;
};

TEST_F(HostileNames, EveryMessageQuotesTheNameOrValue) {
  const std::string reader = TAVRIN_READER, check = TAVRIN_CHECK, mkdat = TAVRIN_MKDAT, songc = TAVRIN_SONGC,
                    render = TAVRIN_RENDER, shot = TAVRIN_SHOT;
  const std::string &h = kHostile;
  const std::string missing_dir = h + "/out";
  const std::vector<HostileCase> cases = {
      // The reader's command line, before anything touches the terminal.
      {"tavrin --song VALUE", reader, {"--song", h}, 64},
      {"tavrin --volume VALUE", reader, {"--volume", h}, 64},
      {"tavrin --aspect VALUE", reader, {"--aspect", h}, 64},
      {"tavrin FILE EXTRA", reader, {"tavrin.dat", h}, 64},
      {"tavrin --UNKNOWN", reader, {"--" + h}, 64, "'--'$'\\033'']0;pwned'"},
      {"tavrin --UNKNOWN=VALUE", reader, {"--mute=" + h}, 64, "option '--mute' doesn't allow an argument"},
      {"tavrin -LETTER", reader, {"-" + h}, 64, "invalid option -- ''$'\\033'"},
      {"tavrin --text ITEM", reader, {"--text", h}, 64},
      {"tavrin --text ITEM MISSING", reader, {"--text", "1", h + ".missing"}, 2},
      {"tavrin --window, SDL_VIDEODRIVER", reader, {"--window"}, 1, kEscapedStart, {{"SDL_VIDEODRIVER", h}}},
      // tavrin-check
      {"tavrin-check MISSING", check, {h}, 2},
      {"tavrin-check FILE EXTRA", check, {"tavrin.dat", h}, 64},
      {"tavrin-check --UNKNOWN", check, {"--" + h}, 64, "'--'$'\\033'']0;pwned'"},
      {"tavrin-check -LETTER", check, {"-" + h}, 64, "invalid option -- ''$'\\033'"},
      {"tavrin-check FINDINGS", check, {h + ".dat"}, 1},
      // tavrin-mkdat
      {"tavrin-mkdat OUT MISSING", mkdat, {"out.dat", h}, 2},
      {"tavrin-mkdat OUT REFUSED-SOURCE", mkdat, {"out.dat", h + ".txt"}, 1},
      {"tavrin-mkdat REFUSED-OUT SOURCE", mkdat, {h, "curly.txt"}, 1},
      {"tavrin-mkdat UNWRITABLE-OUT SOURCE", mkdat, {missing_dir, "tavrin.dat"}, 2},
      {"tavrin-mkdat --UNKNOWN", mkdat, {"--" + h}, 64, "'--'$'\\033'']0;pwned'"},
      // tavrin-songc
      {"tavrin-songc MISSING -o", songc, {h, "-o", "x.hsc"}, 2},
      {"tavrin-songc SCORE EXTRA -o", songc, {"titled.score", h, "-o", "x.hsc"}, 64},
      {"tavrin-songc BAD-SCORE -o", songc, {h + ".score", "-o", "x.hsc"}, 1},
      {"tavrin-songc --info TITLE", songc, {"--info", "titled.score", "-o", "x.hsc"}, 0,
       "''$'\\033'']0;pwned'$'\\a\\033''[2J'"},
      {"tavrin-songc SCORE -o UNWRITABLE", songc, {"titled.score", "-o", missing_dir}, 2},
      {"tavrin-songc --embed OUT MISSING", songc, {"--embed", "out.cpp", h}, 2},
      {"tavrin-songc --embed OUT SHORT", songc, {"--embed", "out.cpp", h + ".hsc"}, 1},
      {"tavrin-songc --UNKNOWN", songc, {"--" + h}, 64, "'--'$'\\033'']0;pwned'"},
      // tavrin-render
      {"tavrin-render --song VALUE", render, {"--song", h, "-o", "x.wav"}, 64},
      {"tavrin-render --seconds VALUE", render, {"--song", "1", "--seconds", h, "-o", "x.wav"}, 64},
      {"tavrin-render SONG EXTRA", render, {"a.hsc", h, "-o", "x.wav"}, 64},
      {"tavrin-render MISSING", render, {h, "-o", "x.wav"}, 1},
      {"tavrin-render SHORT", render, {h + ".hsc", "-o", "x.wav"}, 1},
      {"tavrin-render -o UNWRITABLE", render, {"--song", "1", "--seconds", "0.01", "-o", missing_dir}, 1},
      {"tavrin-render -o WRITTEN", render, {"--song", "1", "--seconds", "0.01", "-o", h + ".wav"}, 0},
      {"tavrin-render --UNKNOWN", render, {"--" + h}, 64, "'--'$'\\033'']0;pwned'"},
      // tavrin-shot
      {"tavrin-shot --scale VALUE", shot, {"--scale", h, "tavrin.dat", "=Cover=", "-o", "x.png"}, 64},
      {"tavrin-shot DATA MARKER EXTRA", shot, {"tavrin.dat", "=Cover=", h, "-o", "x.png"}, 64},
      {"tavrin-shot DATA MARKER", shot, {"tavrin.dat", h, "-o", "x.png"}, 1},
      {"tavrin-shot MISSING MARKER", shot, {h, "=Cover=", "-o", "x.png"}, 1},
      {"tavrin-shot -o UNWRITABLE", shot, {"tavrin.dat", "=Cover=", "-o", missing_dir}, 1},
      {"tavrin-shot --all -o A-FILE", shot, {"--all", "tavrin.dat", "-o", h + ".dat"}, 1},
      {"tavrin-shot --UNKNOWN", shot, {"--" + h}, 64, "'--'$'\\033'']0;pwned'"},
  };
  for (const HostileCase &c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun ran = RunProgram(c.program, c.args, c.env);
    EXPECT_EQ(ran.status, c.status) << ran.out;
    EXPECT_NE(ran.out.find(c.said), std::string::npos) << ran.out;
    const std::size_t live = FirstLiveByte(ran.out);
    EXPECT_EQ(live, std::string::npos) << "byte " << live << " reaches the terminal raw: " << ran.out;
  }
}

// Past the terminal: a data file that cannot be read is named after the
// report, on the restored screen.
TEST_F(HostileNames, TheUnreadableDataFileIsNamedQuoted) {
  PtySession pty;
  pty.Start(PtyLaunch{.program = TAVRIN_READER,
                      .args = {kHostile + ".missing"},
                      .set_env = {{"SDL_AUDIODRIVER", "dummy"}, {"XDG_RUNTIME_DIR", dir_.path().string()}}});
  EXPECT_EQ(pty.WaitExit(), 2);
  const std::string &out = pty.output();
  const std::size_t report = out.find("Runtime error 002 at ");
  ASSERT_NE(report, std::string::npos) << out;
  const std::string after = out.substr(report);
  EXPECT_NE(after.find("\ntavrin: " + kQuotedStart), std::string::npos) << after;
  EXPECT_EQ(FirstLiveByte(after), std::string::npos) << after;
}

}  // namespace
