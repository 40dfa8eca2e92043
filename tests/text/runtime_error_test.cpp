#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "exit_guard.h"
#include "file_calls.h"
#include "runtime_error.h"
#include "temp_dir.h"
#include "text_file.h"

namespace {

TEST(RuntimeError, ReportFormat) {
  EXPECT_EQ(RuntimeErrorText(2, CodeLocation{0x0A3F, 0x00C1}), "Runtime error 002 at 0A3F:00C1.\n");
  EXPECT_EQ(RuntimeErrorText(150, CodeLocation{0xFFFF, 0}), "Runtime error 150 at FFFF:0000.\n");
}

TEST(RuntimeError, SystemErrorsMapToDosCodes) {
  const std::pair<int, int> cases[] = {
      {ENOENT, 2},  {ENOTDIR, 3}, {EMFILE, 4},   {ENFILE, 4},  {EACCES, 5},     {EPERM, 5},
      {EISDIR, 5},  {ENOSPC, 101}, {EDQUOT, 101}, {EROFS, 150}, {ENOMEDIUM, 152}, {ENXIO, 152},
      {EIO, 162},   {EBADF, 6},   {EINVAL, EINVAL},
  };
  for (auto [error_number, code] : cases) EXPECT_EQ(DosErrorCode(error_number), code) << error_number;
}

TEST(RuntimeError, DifferentOperationsGiveDifferentLocations) {
  auto a = LocationOf(std::source_location::current());
  auto b = LocationOf(std::source_location::current());
  EXPECT_EQ(a.segment, b.segment);
  EXPECT_NE(a.offset, b.offset);
}

// Runs the operation in a child and expects the report with this code on
// standard output (sent to stderr in the child, where the death test reads).
void ExpectReport(const std::function<void()> &operation, int code) {
  char pattern[64];
  std::snprintf(pattern, sizeof pattern, "^Runtime error %03d at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$", code);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        operation();
        std::fputs("no failure\n", stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(code), pattern);
}

// Fault injection through the system call table.
int fail_open_with = 0;
int FailingOpen(int, const char *, int, mode_t) {
  errno = fail_open_with;
  return -1;
}
int fail_write_with = 0;
ssize_t FailingWrite(int, const void *, size_t count) {
  if (fail_write_with == 0) return static_cast<ssize_t>(count / 2);  // a short write
  errno = fail_write_with;
  return -1;
}
ssize_t FailingRead(int, void *, size_t) {
  errno = EIO;
  return -1;
}
int FailingClose(int fd) {
  ::close(fd);
  errno = EIO;
  return -1;
}
int FailingUnlink(int, const char *) {
  errno = EACCES;
  return -1;
}

class FileFaults : public ::testing::Test {
 protected:
  void TearDown() override { file_calls = SystemFileCalls(); }
  TempDir dir;
};

TEST_F(FileFaults, EachFailureEndsWithItsCode) {
  WriteBytes("data", "line\r\n");
  ExpectReport([] { TextFile f; OpenForReading(f, "missing.dat"); }, 2);
  ExpectReport([] { TextFile f; OpenForReading(f, "no/such/dir"); }, 2);
  ExpectReport([] { TextFile f; OpenForReading(f, "data/below"); }, 3);

  struct OpenFault {
    int error_number, code;
  } open_faults[] = {{EACCES, 5}, {EMFILE, 4}, {EROFS, 150}, {ENOMEDIUM, 152}, {ENOSPC, 101}};
  for (OpenFault fault : open_faults) {
    SCOPED_TRACE(fault.error_number);
    fail_open_with = fault.error_number;
    file_calls.open = FailingOpen;
    ExpectReport([] { TextFile f; CreateForWriting(f, "scratch"); }, fault.code);
  }
  file_calls = SystemFileCalls();

  file_calls.write = FailingWrite;
  fail_write_with = ENOSPC;
  ExpectReport([] { TextFile f; CreateForWriting(f, "w"); WriteLine(f, "x"); Flush(f); }, 101);
  fail_write_with = 0;  // fewer bytes stored than asked
  ExpectReport([] { TextFile f; CreateForWriting(f, "w"); WriteLine(f, "x"); Close(f); }, 101);
  file_calls = SystemFileCalls();

  file_calls.read = FailingRead;
  ExpectReport([] { TextFile f; OpenForReading(f, "data"); ReadLine(f); }, 162);
  file_calls = SystemFileCalls();
  file_calls.close = FailingClose;
  ExpectReport([] { TextFile f; OpenForReading(f, "data"); Close(f); }, 162);
  file_calls = SystemFileCalls();
  file_calls.unlink = FailingUnlink;
  ExpectReport([] { DeleteFile("data"); }, 5);
}

TEST_F(FileFaults, RealDevicesAndLimits) {
  // A file-size limit that falls on a write boundary: with SIGXFSZ ignored
  // (as the terminal does), the write fails with EFBIG, the disk full.
  ExpectReport(
      [] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{65536, 65536};
        setrlimit(RLIMIT_FSIZE, &limit);
        TextFile f;
        CreateForWriting(f, "w");
        for (int i = 0; i < 256; ++i) WriteLine(f, std::string(254, 'x'));  // 65,536 bytes
        Flush(f);
        WriteLine(f, "x");
        Flush(f);
      },
      101);
  // No handle free.
  WriteBytes("data", "line\r\n");
  ExpectReport(
      [] {
        rlimit limit{8, 8};
        setrlimit(RLIMIT_NOFILE, &limit);
        static int taken[8];
        for (int &fd : taken) fd = open("data", O_RDONLY);
        // Gives the descriptors back on the way out (the hooks run before the
        // process ends), so that what runs at exit, a sanitizer's leak check
        // among them, has some to work with.
        AddExitHook([] {
          for (int fd : taken) close(fd);
        });
        TextFile f;
        OpenForReading(f, "data");
      },
      4);
  // Deleting what is not there.
  ExpectReport([] { DeleteFile("absent"); }, 2);
}

// Whatever is planted at the name, nothing but our own file is emptied, and
// nothing waits: each is refused at once with access denied.
TEST_F(FileFaults, OnlyOurOwnRegularFileIsEmptied) {
  struct Case {
    const char *name;
    std::function<void()> plant;  // puts something at "scratch"
  };
  int fifo_reader = -1;
  const Case cases[] = {
      {"a symbolic link to a file", [] { std::filesystem::create_symlink("precious", "scratch"); }},
      {"a symbolic link to a device", [] { std::filesystem::create_symlink("/dev/null", "scratch"); }},
      {"a hard link to a file", [] { std::filesystem::create_hard_link("precious", "scratch"); }},
      {"a FIFO nobody reads", [] { ASSERT_EQ(mkfifo("scratch", 0666), 0); }},
      {"a FIFO someone reads",
       [&fifo_reader] {
         ASSERT_EQ(mkfifo("scratch", 0666), 0);
         fifo_reader = open("scratch", O_RDONLY | O_NONBLOCK);
         ASSERT_GE(fifo_reader, 0);
       }},
      {"a directory", [] { std::filesystem::create_directory("scratch"); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes("precious", "keep me\r\n");
    c.plant();
    ExpectReport([] { TextFile f; CreateForWriting(f, "scratch"); }, 5);
    ExpectReport([] { HoldForTheRun("scratch"); }, 5);
    EXPECT_EQ(ReadBytes("precious"), "keep me\r\n");
    if (fifo_reader >= 0) close(fifo_reader);
    fifo_reader = -1;
    std::filesystem::remove_all("scratch");
  }
}

TEST_F(FileFaults, AnotherUsersFileIsNotEmptied) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  WriteBytes("scratch", "theirs\r\n");
  ASSERT_EQ(chown("scratch", 65534, 65534), 0);
  ExpectReport([] { TextFile f; CreateForWriting(f, "scratch"); }, 5);
  EXPECT_EQ(ReadBytes("scratch"), "theirs\r\n");
}

TEST_F(FileFaults, OnlyARegularFileIsRead) {
  struct Case {
    const char *name;
    std::function<void()> plant;  // puts something at "data"
  };
  const Case cases[] = {
      {"a FIFO nobody writes", [] { ASSERT_EQ(mkfifo("data", 0666), 0); }},
      {"a symbolic link to /dev/zero", [] { std::filesystem::create_symlink("/dev/zero", "data"); }},
      {"a directory", [] { std::filesystem::create_directory("data"); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.plant();
    ExpectReport([] { TextFile f; OpenForReading(f, "data"); ReadLine(f); }, 5);
    std::filesystem::remove_all("data");
  }
  // A symbolic link to a regular file is that file.
  WriteBytes("real", "line\r\n");
  std::filesystem::create_symlink("real", "data");
  TextFile f;
  OpenForReading(f, "data");
  EXPECT_EQ(ReadLine(f), "line");
  Close(f);
}

// The scratch file held by one reader: a second one, through another handle
// (here in a child process), is refused before it empties anything.
TEST_F(FileFaults, AHeldFileRefusesASecondHolder) {
  WriteBytes("scratch", "first reader's page\r\n");
  const int held = open("scratch", O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        HoldForTheRun("scratch");
        std::fputs("no failure\n", stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(5),
      "^tavrin: 'scratch' is in use by another reader\nRuntime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$");
  EXPECT_EQ(ReadBytes("scratch"), "first reader's page\r\n");
  close(held);
  // Free again, it is held; holding it twice is holding it once.
  HoldForTheRun("scratch");
  HoldForTheRun("scratch");
  TextFile f;
  CreateForWriting(f, "scratch");
  Close(f);
  EXPECT_EQ(ReadBytes("scratch"), "");
  const int other = open("scratch", O_RDONLY);
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "held by this process";
  close(other);
}

}  // namespace
