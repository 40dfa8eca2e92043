// A tool's output file: made fresh beside its name and renamed into place,
// so that nothing planted at the name is written through.
#include "output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::size_t EntryCount(const fs::path &dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto &entry : fs::directory_iterator(dir)) ++n;
  return n;
}

struct PlantCase {
  const char *name;
  std::function<void()> plant;  // at "out"; "victim" holds "keep me"
  bool written;                 // out then holds the new bytes
  std::string why;              // otherwise
};

TEST(OutputFile, NothingPlantedAtTheNameIsWrittenThrough) {
  const PlantCase cases[] = {
      {"nothing there", [] {}, true, ""},
      {"an old file", [] { WriteBytes("out", "old bytes"); }, true, ""},
      // The victim keeps its bytes; out becomes a file of its own.
      {"a hard link to the victim", [] { fs::create_hard_link("victim", "out"); }, true, ""},
      {"a symbolic link to the victim", [] { fs::create_symlink("victim", "out"); }, false,
       "a symbolic link, not a regular file"},
      {"a dangling symbolic link", [] { fs::create_symlink("nowhere", "out"); }, false,
       "a symbolic link, not a regular file"},
      {"a FIFO", [] { ASSERT_EQ(mkfifo("out", 0600), 0); }, false, "a FIFO, not a regular file"},
      {"a folder", [] { fs::create_directory("out"); }, false, "a directory, not a regular file"},
  };
  for (const PlantCase &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes("victim", "keep me");
    c.plant();
    std::string why;
    EXPECT_EQ(WriteOutputFile("out", "new bytes", why), c.written) << why;
    EXPECT_EQ(ReadBytes("victim"), "keep me");
    if (c.written) {
      EXPECT_EQ(ReadBytes("out"), "new bytes");
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("out")));
    } else {
      EXPECT_EQ(why, c.why);
    }
    EXPECT_EQ(EntryCount(dir.path()), 2u) << "no fresh file left behind";
  }
}

// Under a fresh name, the old tools' fixed temporary names mean nothing: a
// link or a FIFO planted there is neither followed nor waited on.
TEST(OutputFile, TheOldTemporaryNamesAreLeftAlone) {
  TempDir dir;
  WriteBytes("victim", "keep me");
  fs::create_symlink("victim", "out.tmp");
  fs::create_symlink("victim", "out.part");
  ASSERT_EQ(mkfifo("out.XXXXXX", 0600), 0);
  std::string why;
  ASSERT_TRUE(WriteOutputFile("out", "new bytes", why)) << why;
  EXPECT_EQ(ReadBytes("victim"), "keep me");
  EXPECT_EQ(ReadBytes("out"), "new bytes");
}

// A device takes the bytes where it stands and stays a device.
TEST(OutputFile, ADeviceIsWrittenInPlace) {
  std::string why;
  ASSERT_TRUE(WriteOutputFile("/dev/null", "new bytes", why)) << why;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  if (fs::exists("/dev/full")) {
    EXPECT_FALSE(WriteOutputFile("/dev/full", std::string(1 << 16, 'x'), why));
    EXPECT_EQ(why, "No space left on device");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  }
}

// A write that fails leaves the old file as it was and no fresh one.
TEST(OutputFile, AFailedWriteLeavesTheOldFile) {
  TempDir dir;
  WriteBytes("out", "old bytes");
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{};
        small.rlim_cur = small.rlim_max = 100;
        setrlimit(RLIMIT_FSIZE, &small);
        std::string why;
        const bool written = WriteOutputFile("out", std::string(1000, 'x'), why);
        std::_Exit(!written && why == "File too large" ? 3 : 4);
      },
      testing::ExitedWithCode(3), "");
  EXPECT_EQ(ReadBytes("out"), "old bytes");
  EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(OpenOwnFolder, MakesOrTakesTheUsersOwnAndRefusesAnothers) {
  TempDir dir;
  std::string why;
  const int made = OpenOwnFolder("new", why);
  ASSERT_GE(made, 0) << why;
  close(made);
  EXPECT_TRUE(fs::is_directory("new"));
  const int again = OpenOwnFolder("new", why);
  EXPECT_GE(again, 0) << why;
  if (again >= 0) close(again);

  WriteBytes("file", "");
  EXPECT_EQ(OpenOwnFolder("file", why), -1);
  EXPECT_EQ(why, "Not a directory");

  if (geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  fs::create_directory("theirs");
  ASSERT_EQ(chown("theirs", 65534, 65534), 0);
  EXPECT_EQ(OpenOwnFolder("theirs", why), -1);
  EXPECT_EQ(why, "a folder of another user");
  fs::create_directory("mine");
  fs::create_symlink("mine", "their-link");
  ASSERT_EQ(lchown("their-link", 65534, 65534), 0);
  EXPECT_EQ(OpenOwnFolder("their-link", why), -1);
  EXPECT_EQ(why, "a symbolic link of another user");
}

}  // namespace
