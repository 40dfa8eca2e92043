// tavrin-render as a user runs it: what it refuses and why, and the memory a
// long render takes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "hostile_songs.h"
#include "temp_dir.h"
#include "test_song.h"

namespace {

namespace fs = std::filesystem;

// Runs the render program as a child process and judges it from outside: by its exit code, the
// exact text on standard error, the file it leaves and its peak memory. Each run goes through
// RunRender, which starts the program, drains its error output, reaps it and hands the result back
// as a ToolRun. The songs and outputs have bare file names, so a test makes its TempDir before it
// writes a song or starts the tool. One parameterized group feeds damaged songs, another bad
// arguments; the remaining tests cover file kinds, length, channel choice and memory.
struct ToolRun {
  int status = -1;     // exit code, or -1 when a signal ended it
  std::string errors;  // standard error
  long max_rss_kb = 0;
};

// Runs the tool with args (no shell between), stdin closed.
ToolRun RunRender(const std::vector<std::string> &args) {
  ToolRun run;
  int pipe_fds[2];
  // Without a pipe the result keeps its status of -1, which no test here accepts.
  if (pipe(pipe_fds) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    dup2(pipe_fds[1], STDERR_FILENO);
    close(STDIN_FILENO);
    std::vector<char *> argv;
    std::string program = TAVRIN_RENDER;
    argv.push_back(program.data());
    // execv takes pointers to writable characters while args is const, so the strings are copied;
    // copies must not grow once its pointers are in argv.
    std::vector<std::string> copies = args;
    for (std::string &arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // _exit skips the exit handlers and buffered output that the child inherited from the test
    // process. It is reached only if execv fails; 127 is what a shell returns for a command it
    // cannot find.
    _exit(127);
  }
  // The parent's copy of the write end must go, or the read loop would wait for ever for the end
  // of a pipe the parent itself holds open.
  close(pipe_fds[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    run.errors.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  struct rusage usage {};
  // Reaping comes after the reading, since a child with a full pipe would block and not exit.
  // wait4 reports this child's own usage, where getrusage would give the largest of the children
  // so far.
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Linux gives ru_maxrss in kilobytes.
  run.max_rss_kb = usage.ru_maxrss;
  return run;
}

void WriteSong(const std::string &name, const std::vector<std::uint8_t> &bytes) {
  WriteBytes(name, std::string(bytes.begin(), bytes.end()));
}

// A song that sounds: a held chord and a running tune.
std::vector<std::uint8_t> Tune() {
  TestSong song(1);
  song.AllChannels(kOrgan).Order({0, 0xFF}).Chord(0);
  // Rows 0, 4, ... 60 carry the sixteen notes 40 to 55.
  for (int row = 0; row < 64; row += 4) song.Cell(0, row, 5, static_cast<std::uint8_t>(40 + row / 4));
  return song.bytes;
}

class HostileFileTest : public testing::TestWithParam<HostileSong> {};

// Each refused with the check's reason and exit code 1, one pass or a given
// length, and no output file made.
TEST_P(HostileFileTest, RefusedWithTheReason) {
  const HostileSong &song = GetParam();
  TempDir dir;
  const std::string name = std::string(song.name) + ".hsc";
  WriteSong(name, song.bytes);
  const std::string expected = "tavrin-render: " + name + ": the song cannot be played: " + song.reason + "\n";
  // The empty list leaves the length to the song; both ways must give the same single message.
  for (const auto &length : std::vector<std::vector<std::string>>{{}, {"--seconds", "3"}}) {
    std::vector<std::string> args = {name, "-o", "out.wav"};
    args.insert(args.end(), length.begin(), length.end());
    const ToolRun run = RunRender(args);
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_EQ(run.errors, expected);
    EXPECT_FALSE(fs::exists("out.wav"));
  }
}

INSTANTIATE_TEST_SUITE_P(Songs, HostileFileTest, testing::ValuesIn(HostileSongs()),
                         [](const testing::TestParamInfo<HostileSong> &info) { return std::string(info.param.name); });

// Files that are no songs at all: none may block the tool or be read without end.
TEST(RenderTool, ReadsOnlyRegularFiles) {
  TempDir dir;
  // Opening a FIFO for reading normally blocks until a writer comes, and RunRender has no time
  // limit, so a tool that did so would hang this test.
  ASSERT_EQ(mkfifo("fifo.hsc", 0600), 0);
  fs::create_directory("dir.hsc");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"fifo.hsc", "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {"dir.hsc", "not a regular file"},
      {"missing.hsc", "No such file or directory"},
  };
  for (const auto &[path, reason] : cases) {
    const ToolRun run = RunRender({path, "-o", "out.wav"});
    EXPECT_EQ(run.status, 1) << path;
    EXPECT_EQ(run.errors, "tavrin-render: " + path + ": " + reason + "\n");
  }
  EXPECT_FALSE(fs::exists("out.wav"));
}

struct ArgumentsCase {
  const char *name;
  std::vector<std::string> args;
  std::string reason;
};

// GoogleTest finds PrintTo through the type's namespace, so it stays beside ArgumentsCase. The
// quotes make an empty argument visible.
void PrintTo(const ArgumentsCase &c, std::ostream *out) {
  for (const std::string &arg : c.args) *out << " '" << arg << "'";
}

class BadArgumentsTest : public testing::TestWithParam<ArgumentsCase> {};

// The wrong value named with the reason, then the usage; exit 64, nothing written.
TEST_P(BadArgumentsTest, UsageWithTheReason) {
  const ArgumentsCase &c = GetParam();
  TempDir dir;
  // A playable song is there, so the cases that name song.hsc can only be refused for their
  // arguments.
  WriteSong("song.hsc", Tune());
  const ToolRun run = RunRender(c.args);
  EXPECT_EQ(run.status, 64);
  EXPECT_EQ(run.errors, "tavrin-render: " + c.reason +
                            "\nUsage: tavrin-render (SONG.hsc | --song N) [--seconds S] [--solo|--mute LIST] -o OUT.wav\n"
                            "Try 'tavrin-render --help' for more information.\n");
  EXPECT_FALSE(fs::exists("out.wav"));
}

ArgumentsCase Seconds(const char *name, const std::string &value, const std::string &reason) {
  return {name, {"song.hsc", "--seconds", value, "-o", "out.wav"},
          "invalid value '" + value + "' for --seconds: " + reason};
}

// (4294967295 - 36) / 4 gives 1073741814 whole frames; over 44100 that is 24347.8869 s, cut rather
// than rounded to three decimals, so that the quoted length still fits.
const std::string kTooLong = "at most 24347.886, the 6 h 45 min a WAV file's 32-bit sizes hold";

// 1e-6 s is 0.0441 of a frame, which comes to none, so it is refused although it is above 0.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BadArgumentsTest,
    testing::Values(Seconds("SecondsNan", "nan", "not a number of seconds"),
                    Seconds("SecondsNegative", "-1", "a length must be above 0"),
                    Seconds("SecondsZero", "0", "a length must be above 0"),
                    Seconds("SecondsInfinite", "inf", kTooLong), Seconds("SecondsHuge", "1e30", kTooLong),
                    Seconds("SecondsPastTheWavLimit", "100000", kTooLong),
                    Seconds("SecondsBelowOneFrame", "1e-6", "shorter than one frame (1/44100 s)"),
                    Seconds("SecondsText", "ten", "not a number of seconds"),
                    Seconds("SecondsEmpty", "", "not a number of seconds"),
                    Seconds("SecondsWithUnit", "10s", "not a number of seconds"),
                    ArgumentsCase{"SecondsWithoutValue",
                                  {"song.hsc", "-o", "out.wav", "--seconds"},
                                  "option '--seconds' requires an argument"},
                    ArgumentsCase{"SongNegative",
                                  {"--song", "-1", "-o", "out.wav"},
                                  "invalid value '-1' for --song: a number from 0 to 4"},
                    ArgumentsCase{"TwoFiles", {"song.hsc", "song.hsc", "-o", "out.wav"}, "extra operand 'song.hsc'"},
                    ArgumentsCase{"SoloPastTheLastChannel",
                                  {"song.hsc", "--solo", "9", "-o", "out.wav"},
                                  "invalid value '9' for --solo: channel numbers 0 to 8, separated by commas"},
                    ArgumentsCase{"MuteEmptyItem",
                                  {"song.hsc", "--mute", "1,,2", "-o", "out.wav"},
                                  "invalid value '1,,2' for --mute: channel numbers 0 to 8, separated by commas"},
                    ArgumentsCase{"SoloAndMute",
                                  {"song.hsc", "--solo", "1", "--mute", "2", "-o", "out.wav"},
                                  "either --solo or --mute, once: --mute again"}),
    [](const testing::TestParamInfo<ArgumentsCase> &info) { return std::string(info.param.name); });

TEST(RenderTool, WritesTheLengthAskedFor) {
  TempDir dir;
  WriteSong("song.hsc", Tune());
  const ToolRun run = RunRender({"song.hsc", "--seconds", "1.5", "-o", "out.wav"});
  ASSERT_EQ(run.status, 0) << run.errors;
  // 1.5 x 44100 = 66150 frames of 4 bytes, two channels of 16 bits. The summary of a successful
  // run goes to standard error too.
  EXPECT_EQ(run.errors, "out.wav: 66150 frames, 1.500 s at 44100 Hz, 2 channels\n");
  EXPECT_EQ(fs::file_size("out.wav"), 44u + 66150u * 4);
}

// A channel left out is silent, and alone it is what the song plays on it:
// the tune on channel 5 over the chord.
TEST(RenderTool, SoloAndMuteChooseTheChannelsThatSound) {
  TempDir dir;
  WriteSong("song.hsc", Tune());
  // Solo 5 and muting the other eight name one set, so their files must match byte for byte;
  // rest.wav is its complement.
  for (const auto &[option, list, out] :
       std::vector<std::array<std::string, 3>>{{"--solo", "5", "solo.wav"},
                                               {"--mute", "0,1,2,3,4,6,7,8", "mute.wav"},
                                               {"--mute", "0,1,2,3,4,5,6,7,8", "none.wav"},
                                               {"--mute", "5", "rest.wav"}}) {
    const ToolRun run = RunRender({"song.hsc", option, list, "-o", out});
    ASSERT_EQ(run.status, 0) << run.errors;
  }
  const std::string solo = ReadBytes("solo.wav"), none = ReadBytes("none.wav"), rest = ReadBytes("rest.wav");
  EXPECT_EQ(solo, ReadBytes("mute.wav")) << "the same channels, named either way";
  ASSERT_EQ(none.size(), solo.size()) << "the same length as the song";
  // The search starts behind the 44 header bytes, which are not all zero; npos means that every
  // sample byte is 0.
  EXPECT_EQ(none.find_first_not_of('\0', 44), std::string::npos) << "nothing sounds";
  EXPECT_NE(solo.find_first_not_of('\0', 44), std::string::npos);
  EXPECT_NE(solo, rest);
}

// The WAV goes to the file as it is rendered: a render 48 times longer takes
// no more memory. Held whole, the long one's audio alone would be 42 MB.
TEST(RenderTool, MemoryStaysFlatHoweverLongTheRender) {
  TempDir dir;
  WriteSong("song.hsc", Tune());
  const ToolRun brief = RunRender({"song.hsc", "--seconds", "5", "-o", "/dev/null"});
  const ToolRun long_run = RunRender({"song.hsc", "--seconds", "240", "-o", "/dev/null"});
  // A run that failed early would use little memory and make the comparison below meaningless.
  ASSERT_EQ(brief.status, 0) << brief.errors;
  ASSERT_EQ(long_run.status, 0) << long_run.errors;
  RecordProperty("max_rss_kb_5s", std::to_string(brief.max_rss_kb));
  RecordProperty("max_rss_kb_240s", std::to_string(long_run.max_rss_kb));
  // The 235 extra seconds are 235 x 44100 x 4 bytes, about 41 MB, so 2 MB of slack leaves room for
  // noise but not for buffered audio.
  EXPECT_LT(long_run.max_rss_kb - brief.max_rss_kb, 2048)
      << "5 s: " << brief.max_rss_kb << " KB, 240 s: " << long_run.max_rss_kb << " KB";
}

}  // namespace
