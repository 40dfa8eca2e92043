// The tools' files as an attacker plants them and a careless user names
// them: nothing planted at an output name (or at the temporary names the
// tools once used) is written through, nothing is read from a file that
// never ends, and a victim file keeps its bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "run_command.h"
#include "temp_dir.h"
#include "test_magazine.h"

namespace {

namespace fs = std::filesystem;

const std::string kMkdat = TAVRIN_MKDAT, kSongc = TAVRIN_SONGC, kRender = TAVRIN_RENDER, kShot = TAVRIN_SHOT;
const std::string kVictimBytes = "the victim's own bytes\n";

// Each tool's way of writing one output, to the name "out".
struct Writer {
  const char *name;
  std::string program;
  std::vector<std::string> args;
};

std::vector<Writer> Writers() {
  return {
      {"tavrin-mkdat", kMkdat, {"out", "section.txt"}},
      {"tavrin-songc", kSongc, {"song.score", "-o", "out"}},
      {"tavrin-songc --embed", kSongc, {"--embed", "out", "song.hsc"}},
      {"tavrin-render", kRender, {"--song", "1", "--seconds", "0.01", "-o", "out"}},
      {"tavrin-shot", kShot, {"tavrin.dat", "=Cover=", "-o", "out"}},
  };
}

class ToolFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes("tavrin.dat", TestMagazine());
    WriteBytes("section.txt", "=Cover=\nhello\n=End=\n");
    fs::copy_file(std::string(TAVRIN_SONG_SCORES) + "/song4.score", "song.score");
    ASSERT_EQ(RunProgram(kSongc, {"song.score", "-o", "song.hsc"}).status, 0);
    WriteBytes("victim", kVictimBytes);
  }
  TempDir dir_;
};

// A symbolic link at the output name is refused, not followed; at the names
// the tools once wrote first (OUT.tmp, SONG.hsc.part) it is not even looked
// at, nor is a FIFO there waited on.
TEST_F(ToolFiles, NothingPlantedIsWrittenThrough) {
  struct Plant {
    const char *name;
    std::function<void()> plant;
    bool written;
  };
  const Plant plants[] = {
      {"a link to the victim at the output name", [] { fs::create_symlink("victim", "out"); }, false},
      {"a link to the victim at out.tmp", [] { fs::create_symlink("victim", "out.tmp"); }, true},
      {"a link to the victim at out.part", [] { fs::create_symlink("victim", "out.part"); }, true},
      {"a FIFO at out.tmp and out.part",
       [] {
         ASSERT_EQ(mkfifo("out.tmp", 0600), 0);
         ASSERT_EQ(mkfifo("out.part", 0600), 0);
       },
       true},
      {"a hard link to the victim at the output name", [] { fs::create_hard_link("victim", "out"); }, true},
  };
  for (const Writer &w : Writers()) {
    for (const Plant &p : plants) {
      SCOPED_TRACE(std::string(w.name) + ", " + p.name);
      for (const char *name : {"out", "out.tmp", "out.part"}) fs::remove(name);
      p.plant();
      std::vector<std::string> args = {"20", w.program};
      args.insert(args.end(), w.args.begin(), w.args.end());
      const ProgramRun ran = RunProgram("/usr/bin/timeout", args);
      EXPECT_EQ(ReadBytes("victim"), kVictimBytes);
      if (p.written) {
        EXPECT_EQ(ran.status, 0) << ran.out;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("out")));
        EXPECT_GT(fs::file_size("out"), 0u);
      } else {
        EXPECT_NE(ran.status, 0) << ran.out;
        EXPECT_NE(ran.out.find("'out': a symbolic link, not a regular file"), std::string::npos) << ran.out;
        EXPECT_TRUE(fs::is_symlink("out"));
      }
    }
  }
}

// tavrin-shot --all writes a folder's worth of names: in a folder another
// user made first (the README's /tmp/issue, say) it writes nothing, and in
// the user's own a link planted at index.html is refused.
TEST_F(ToolFiles, ShotWritesOnlyIntoTheUsersOwnFolder) {
  fs::create_directory("mine");
  fs::create_symlink("../victim", "mine/index.html");
  ProgramRun ran = RunProgram(kShot, {"--all", "tavrin.dat", "-o", "mine"});
  EXPECT_EQ(ran.status, 1) << ran.out;
  EXPECT_NE(ran.out.find("'mine/index.html': a symbolic link, not a regular file"), std::string::npos) << ran.out;
  EXPECT_EQ(ReadBytes("victim"), kVictimBytes);

  ran = RunProgram(kShot, {"--all", "tavrin.dat", "-o", "fresh/issue"});
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_TRUE(fs::is_regular_file("fresh/issue/index.html"));
  EXPECT_TRUE(fs::is_regular_file("fresh/issue/001-cover-1.png"));

  if (geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  fs::create_directory("theirs");
  fs::create_symlink(fs::absolute("victim"), "theirs/index.html");
  ASSERT_EQ(lchown("theirs/index.html", 65534, 65534), 0);
  ASSERT_EQ(chown("theirs", 65534, 65534), 0);
  fs::permissions("theirs", fs::perms::all);
  ran = RunProgram(kShot, {"--all", "tavrin.dat", "-o", "theirs"});
  EXPECT_EQ(ran.status, 1) << ran.out;
  EXPECT_NE(ran.out.find("cannot write into 'theirs': a folder of another user"), std::string::npos) << ran.out;
  EXPECT_EQ(ReadBytes("victim"), kVictimBytes);
  EXPECT_EQ(std::distance(fs::directory_iterator("theirs"), fs::directory_iterator()), 1);
}

// tavrin-songc and tavrin-shot read as tavrin-check and tavrin-mkdat do:
// regular files of at most 16 MiB, refused at once otherwise, in the same words.
TEST_F(ToolFiles, SongcAndShotReadOnlyBoundedRegularFiles) {
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  fs::create_symlink("/dev/zero", "zero");
  fs::create_directory("folder");
  WriteBytes("big", "");
  fs::resize_file("big", std::uintmax_t{10} << 30);  // sparse: 10 GiB of nothing
  struct Input {
    const char *file, *why;
    const char *shot_why;  // tavrin-shot takes a directory as the tavrin.dat in it
  };
  const Input inputs[] = {
      {"fifo", "'fifo': a FIFO, not a regular file", nullptr},
      {"zero", "'zero': a character device, not a regular file", nullptr},
      {"folder", "'folder': a directory, not a regular file", "'folder/tavrin.dat': No such file or directory"},
      {"big", "'big': 10737418240 bytes, more than the 16 MiB the tools read", nullptr},
  };
  for (const Input &in : inputs) {
    SCOPED_TRACE(in.file);
    const struct {
      std::vector<std::string> args;
      int status;
      std::string said;
    } runs[] = {
        {{"20", kSongc, in.file, "-o", "x.hsc"}, 2, "tavrin-songc: cannot read " + std::string(in.why) + "\n"},
        {{"20", kSongc, "--embed", "x.cpp", in.file}, 2, "tavrin-songc: cannot read " + std::string(in.why) + "\n"},
        {{"20", kShot, in.file, "=Cover=", "-o", "x.png"}, 1, "tavrin-shot: cannot read " + std::string(in.shot_why ? in.shot_why : in.why) + "\n"},
    };
    for (const auto &run : runs) {
      const ProgramRun ran = RunProgram("/usr/bin/timeout", run.args);
      EXPECT_EQ(ran.status, run.status) << ran.out;
      EXPECT_EQ(ran.out, run.said);
    }
  }
  EXPECT_FALSE(fs::exists("x.hsc"));
  EXPECT_FALSE(fs::exists("x.cpp"));
  EXPECT_FALSE(fs::exists("x.png"));
}

}  // namespace
