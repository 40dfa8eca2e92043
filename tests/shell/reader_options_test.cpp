// The real reader on a pseudo-terminal, started as a user starts it: with
// options, on a magazine elsewhere, from a directory it must not write to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kit.h"
#include "plain_text.h"
#include "pty_session.h"
#include "run_command.h"
#include "song_bytes.h"
#include "songs.h"
#include "temp_dir.h"
#include "test_magazine.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kReader = TAVRIN_BINARY;

timespec ModifiedAt(const fs::path &path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mtim;
}

bool SameTime(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::vector<fs::path> Entries(const fs::path &dir) {
  std::vector<fs::path> entries;
  for (const auto &entry : fs::directory_iterator(dir)) entries.push_back(entry.path());
  return entries;
}

// A magazine in one directory, an empty read-only directory to start from,
// and a runtime directory for the private one.
class ReaderElsewhere : public ::testing::Test {
 protected:
  void SetUp() override {
    magazine_ = dir_.path() / "magazine";
    start_ = dir_.path() / "start";
    runtime_ = dir_.path() / "run";
    for (const fs::path &d : {magazine_, start_, runtime_}) fs::create_directory(d);
    WriteBytes(magazine_ / "tavrin.dat", TestMagazine());
    fs::permissions(start_, fs::perms(0555));
    started_at_ = ModifiedAt(start_);
  }
  void TearDown() override { fs::permissions(start_, fs::perms(0755)); }

  PtyLaunch Launch(std::vector<std::string> args) const {
    return {.program = kReader,
            .args = std::move(args),
            .set_env = {{"XDG_RUNTIME_DIR", runtime_.string()}, {"SDL_AUDIODRIVER", "dummy"}},
            .directory = start_.string()};
  }
  // Nothing was made, changed or removed in the directory started from,
  // and the private directory is gone.
  void ExpectNothingLeft() const {
    EXPECT_TRUE(Entries(start_).empty());
    EXPECT_TRUE(SameTime(ModifiedAt(start_), started_at_)) << "something was written and removed there";
    EXPECT_TRUE(Entries(runtime_).empty()) << "the private directory outlived the reader";
  }

  TempDir dir_;
  fs::path magazine_, start_, runtime_;
  timespec started_at_{};
  PtySession pty_;
};

struct Ending {
  const char *name;
  void (*end)(PtySession &, const fs::path &magazine);
  int exit_code;
  const char *after;  // what the reader writes on its way out, or ""
};

const Ending kEndings[] = {
    {"NormalEnd", [](PtySession &pty, const fs::path &) { pty.LeaveEverything(); }, 0, ""},
    {"CtrlC", [](PtySession &pty, const fs::path &) { pty.Send("\x03"); }, 255, "^C"},
    {"Sigterm", [](PtySession &pty, const fs::path &) { kill(pty.pid(), SIGTERM); }, 143, ""},
    {"Sighup", [](PtySession &pty, const fs::path &) { kill(pty.pid(), SIGHUP); }, 129, ""},
    // The data file vanishes while the cover is on view: the menu's page fails.
    {"RuntimeError",
     [](PtySession &pty, const fs::path &magazine) {
       fs::remove(magazine / "tavrin.dat");
       pty.WaitQuiet();
       pty.Send("\x1b");
     },
     2, "Runtime error 002 at "},
    // A crash runs no exit hook; the handler still removes what it must.
    {"Crash", [](PtySession &pty, const fs::path &) { kill(pty.pid(), SIGSEGV); }, 128 + SIGSEGV, ""},
};

TEST_F(ReaderElsewhere, EveryWayOutRemovesThePrivateDirectoryAndTouchesNothingElse) {
  bool by_directory = false;
  for (const Ending &ending : kEndings) {
    SCOPED_TRACE(ending.name);
    WriteBytes(magazine_ / "tavrin.dat", TestMagazine());
    // The file itself or its directory, by turns.
    by_directory = !by_directory;
    pty_.Start(Launch({by_directory ? magazine_.string() : (magazine_ / "tavrin.dat").string()}));
    ASSERT_TRUE(pty_.WaitFor("page =Cover=")) << pty_.output();

    // While it runs: one directory of its own, 0700, holding the scratch file.
    const std::vector<fs::path> made = Entries(runtime_);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].filename().string().rfind("tavrin-", 0), 0u) << made[0];
    EXPECT_EQ(fs::status(made[0]).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(made[0] / "$$$$$$$$.$$$"));

    ending.end(pty_, magazine_);
    EXPECT_EQ(pty_.WaitExit(), ending.exit_code);
    EXPECT_NE(pty_.output().find(ending.after), std::string::npos) << pty_.output();
    EXPECT_TRUE(pty_.ModesAsBefore());
    ExpectNothingLeft();
  }
}

TEST_F(ReaderElsewhere, AMissingDataFileGetsTheReportThenItsNameAndReason) {
  const std::string missing = (dir_.path() / "nowhere" / "issue.dat").string();
  pty_.Start(Launch({missing}));
  EXPECT_EQ(pty_.WaitExit(), 2);
  // The report first, on the restored screen, then the line in words.
  const std::string &out = pty_.output();
  const std::size_t report = out.find("Runtime error 002 at ");
  ASSERT_NE(report, std::string::npos) << out;
  EXPECT_NE(out.find("\ntavrin: " + missing + ": No such file or directory\r\n", report), std::string::npos)
      << out;
  EXPECT_TRUE(pty_.ModesAsBefore());
  ExpectNothingLeft();
}

TEST_F(ReaderElsewhere, AWrongCommandLineExits64AndLeavesTheTerminalAlone) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"--bogus"}, "tavrin: unrecognized option '--bogus'"},
      {{"--volume", "150"}, "tavrin: invalid value '150' for --volume: a number from 0 to 100"},
      {{"--song"}, "tavrin: option '--song' requires an argument"},
      {{magazine_.string(), "extra.dat"}, "tavrin: extra operand 'extra.dat'"},
      {{"--text", "guitar\x1b[31m"}, "tavrin: no page is named 'guitar'$'\\033''[31m': give an item's number, a "
                                     "section's marker or a word of its title ('tavrin --list' shows them)"},
      {{"--text", "kestrum"}, "tavrin: 'kestrum' is in more than one title (1 Kestrum: The Borrowed Light, 6 "
                              "Kestrum: The BBS law, 8 Kestrum: Tallow Knave Interview, 9 Kestrum: Pilgrim "
                              "Interview, 11 Kestrum: Guitar Tutorial 2, 12 Kestrum: Editor's Choice): give the "
                              "number or more of the title"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    pty_.Start(Launch(c.args));
    EXPECT_EQ(pty_.WaitExit(), 64);
    EXPECT_EQ(
        pty_.output(),
        c.line + "\r\nUsage: tavrin [OPTION]... [FILE]\r\nTry 'tavrin --help' for more information.\r\n")
        << "nothing but the message: no screen, no modes";
    EXPECT_TRUE(pty_.ModesAsBefore());
    ExpectNothingLeft();
  }
}

// --list and --text write text and nothing else, even on a terminal: no
// escape sequence, no mode changed, no sound device opened (the disk driver
// would make its file in the runtime directory), no scratch file or private
// directory made, nothing written where they start.
TEST_F(ReaderElsewhere, ListAndTextWriteOnlyTextOnATerminal) {
  struct Case {
    const char *name;
    std::vector<std::string> args;
    bool from_the_magazine;  // started where tavrin.dat is, with the bare names
    std::string text;
  };
  std::string tutorial = "page =go-tut1=\n";
  for (int i = 2; i <= 30; ++i) tutorial += "body " + std::to_string(i) + "\n";
  const Case cases[] = {
      {"the list", {"--list"}, false, ItemList()},
      {"a page by number", {"--text", "7", magazine_.string()}, false, tutorial},
      {"a page by a word, beside tavrin.dat", {"--text=logo"}, true, tutorial},
      {"the whole issue", {magazine_.string(), "--text", "all"}, false, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PtyLaunch launch = Launch(c.args);
    launch.set_env = {{"XDG_RUNTIME_DIR", runtime_.string()},
                      {"SDL_AUDIODRIVER", "disk"},
                      {"SDL_DISKAUDIOFILE", (runtime_ / "played.raw").string()}};
    if (c.from_the_magazine) launch.directory = magazine_.string();
    pty_.Start(launch);
    EXPECT_EQ(pty_.WaitExit(), 0);
    const std::string &out = pty_.output();
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "an escape sequence reached the terminal";
    if (!c.text.empty()) {
      std::string on_terminal;  // the terminal's own line ends
      for (const char ch : c.text) on_terminal += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
      EXPECT_EQ(out, on_terminal);
    } else {
      EXPECT_NE(out.find("=== Cover (=Cover=) ===\r\n\r\npage =Cover=\r\n"), std::string::npos) << out;
      EXPECT_NE(out.find("=== Credits (=Credits=) ===\r\n\r\npage =Credits=\r\n"), std::string::npos);
      EXPECT_EQ(out.find("page =Menu="), std::string::npos) << "the menu's picture is no page of the issue";
    }
    EXPECT_TRUE(pty_.ModesAsBefore());
    ExpectNothingLeft();
    std::vector<fs::path> beside = Entries(magazine_);
    EXPECT_EQ(beside, std::vector<fs::path>{magazine_ / "tavrin.dat"}) << "no scratch file beside the data file";
  }
}

TEST_F(ReaderElsewhere, TextOfAnUnreadableFileSaysWhyAndEndsWithItsCode) {
  const std::string missing = (dir_.path() / "nowhere.dat").string();
  pty_.Start(Launch({"--text", "1", missing}));
  EXPECT_EQ(pty_.WaitExit(), 2);
  EXPECT_EQ(pty_.output(), "tavrin: '" + missing + "': No such file or directory\r\n");
  EXPECT_TRUE(pty_.ModesAsBefore());
  ExpectNothingLeft();
}

using Ran = CommandRun;

// Standard output alone, in a pipe.
Ran RunPiped(const std::string &command) { return RunShellCommand(command + " 2>/dev/null"); }

// --help and --version answer before the terminal is looked at: they work
// in a pipe, where the reader itself would refuse to start.
TEST(ReaderCommandLine, HelpAndVersionNeedNoTerminal) {
  const Ran help = RunPiped(kReader + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: tavrin [OPTION]... [FILE]\n", 0), 0u) << help.out;
  const Ran version = RunPiped(kReader + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tavrin 1.", 0), 0u) << version.out;
  EXPECT_EQ(RunPiped(kReader).status, 1) << "without the options it needs the terminal";
}

// The music's options, heard through SDL's disk driver: what the reader
// plays is recorded to a file, beside the same song rendered here.
class ReaderMusicOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n = 0; n < kSongCount; ++n)
      ASSERT_GE(SongTableEntry(n).size, kPatternOffset + kPatternBytes) << "song " << n << " is missing from the song table";
    WriteBytes("tavrin.dat", TestMagazine());
    recording_ = (dir_.path() / "played.raw").string();
  }

  PtyLaunch Launch(std::vector<std::string> args) const {
    return {.program = kReader,
            .args = std::move(args),
            .set_env = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", recording_}}};
  }

  // The recording from its first sound on (the paused device records
  // silence before the song starts).
  std::vector<std::int16_t> RecordedMusic() const {
    const std::string raw = ReadBytes(recording_);
    std::vector<std::int16_t> samples(raw.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return FromFirstSound(samples);
  }

  // Plays with the options until seconds of music are recorded, then ends.
  std::vector<std::int16_t> Record(std::vector<std::string> args, double seconds) {
    pty_.Start(Launch(std::move(args)));
    const std::size_t wanted = static_cast<std::size_t>(seconds * kMusicRate) * kMusicChannels;
    for (int waited = 0; RecordedMusic().size() < wanted && waited < PtySession::kHangGuardMs; waited += 50)
      if (!pty_.Pump(50)) break;
    pty_.Send("\x03");
    EXPECT_EQ(pty_.WaitExit(), 255);
    std::vector<std::int16_t> music = RecordedMusic();
    EXPECT_GE(music.size(), wanted) << "no music recorded";
    music.resize(std::min(music.size(), wanted));
    fs::remove(recording_);
    return music;
  }

  static std::vector<std::int16_t> FromFirstSound(const std::vector<std::int16_t> &samples) {
    const auto first = std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
    return std::vector<std::int16_t>(first, samples.end());
  }

  // The song as the reader's kit renders it at full volume.
  static std::vector<std::int16_t> Rendered(int song, double seconds) {
    const int frames = static_cast<int>(seconds * kMusicRate) + kMusicRate;  // room for the leading silence
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * kMusicChannels);
    KitStart(SongTableEntry(song).bytes);
    KitRender(samples.data(), frames);
    KitSilence();
    auto music = FromFirstSound(samples);
    music.resize(static_cast<std::size_t>(seconds * kMusicRate) * kMusicChannels);
    return music;
  }

  static double Rms(const std::vector<std::int16_t> &samples) {
    double sum = 0;
    for (std::int16_t s : samples) sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
  }

  TempDir dir_;
  std::string recording_;
  PtySession pty_;
};

TEST_F(ReaderMusicOptions, SongThreeIsTheSongPlayed) {
  const std::vector<std::int16_t> played = Record({"--song", "3"}, 1.0);
  ASSERT_FALSE(played.empty());
  EXPECT_EQ(played, Rendered(3, 1.0)) << "not song 3 as the kit renders it";
  for (int other : {0, 1, 2, 4}) EXPECT_NE(played, Rendered(other, 1.0)) << other;
}

TEST_F(ReaderMusicOptions, VolumeFiftyIsSixDecibelsDown) {
  const std::vector<std::int16_t> played = Record({"--volume", "50", "--song", "3"}, 1.5);
  const std::vector<std::int16_t> full = Rendered(3, 1.5);
  ASSERT_GT(Rms(full), 300);
  const double decibels = 20 * std::log10(Rms(played) / Rms(full));
  std::printf("--volume 50: %.3f dB against the kit at full volume\n", decibels);
  EXPECT_NEAR(decibels, -6.02, 0.1);
}

TEST_F(ReaderMusicOptions, MuteOpensNoSoundDevice) {
  // Without --mute the same run opens the device, which creates the file.
  pty_.Start(Launch({}));
  ASSERT_TRUE(pty_.WaitFor("page =Cover="));
  for (int waited = 0; !fs::exists(recording_) && waited < PtySession::kHangGuardMs; waited += 50)
    pty_.Pump(50);
  EXPECT_TRUE(fs::exists(recording_)) << "the disk driver does not record here";
  pty_.Send("\x03");
  EXPECT_EQ(pty_.WaitExit(), 255);
  fs::remove(recording_);

  for (const char *mute : {"--mute", "-m"}) {
    SCOPED_TRACE(mute);
    pty_.Start(Launch({mute}));
    ASSERT_TRUE(pty_.WaitFor("page =Cover="));
    pty_.WaitQuiet();
    pty_.Pump(500);
    pty_.Send("\x03");
    EXPECT_EQ(pty_.WaitExit(), 255);
    EXPECT_FALSE(fs::exists(recording_)) << "the sound device was opened";
  }
}

}  // namespace

namespace {

// The directories the process holds open whose path starts so.
std::vector<std::string> OpenDirectories(pid_t pid, const std::string &prefix) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto &fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = fs::read_symlink(fd.path(), error).string();
    if (!error && target.rfind(prefix, 0) == 0 && fs::is_directory(target)) found.push_back(target);
  }
  return found;
}

// A runtime directory others may write to, and a TMPDIR that does not exist:
// both passed over, the private directory goes to /tmp and the run goes on.
TEST_F(ReaderElsewhere, AnUnsafeOrMissingParentIsPassedOverForTmp) {
  fs::permissions(runtime_, fs::perms::all);  // 0777, not sticky
  PtyLaunch launch = Launch({(magazine_ / "tavrin.dat").string()});
  launch.set_env.push_back({"TMPDIR", (dir_.path() / "no-such-dir").string()});
  pty_.Start(launch);
  ASSERT_TRUE(pty_.WaitFor("page =Cover=")) << pty_.output();
  const std::vector<std::string> held = OpenDirectories(pty_.pid(), "/tmp/tavrin-");
  ASSERT_EQ(held.size(), 1u);
  EXPECT_TRUE(fs::exists(fs::path(held[0]) / "$$$$$$$$.$$$"));
  EXPECT_TRUE(Entries(runtime_).empty());
  pty_.LeaveEverything();
  EXPECT_EQ(pty_.WaitExit(), 0);
  EXPECT_FALSE(fs::exists(held[0]));
  EXPECT_TRUE(pty_.ModesAsBefore());
  ExpectNothingLeft();
}

}  // namespace
