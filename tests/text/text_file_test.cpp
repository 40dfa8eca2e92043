#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exit_guard.h"
#include "file_calls.h"
#include "temp_dir.h"
#include "text_file.h"

namespace {

struct LinesCase {
  const char *name;
  std::string bytes;
  std::vector<std::string> lines;
};

const std::string k300(300, 'x');
const std::string k255(255, 'x');

const LinesCase kCases[] = {
    {"CR LF ends a line, a last line needs no end", "ab\r\nc", {"ab", "c"}},
    {"a final CR LF makes no extra line", "ab\r\n", {"ab"}},
    {"a lone LF is a character, a lone CR an end", "a\nb\r", {"a\nb"}},
    {"CR CR LF: an empty line between", "a\r\r\nb", {"a", "", "b"}},
    {"LF CR: the LF belongs to the first line", "a\n\rb", {"a\n", "b"}},
    {"Ctrl-Z ends the text", "ab\x1a" "cd\r\nef", {"ab"}},
    {"Ctrl-Z right after a CR", "a\r\x1a\nb", {"a"}},
    {"a long line gives 255 and skips the rest", k300 + "\r\nnext", {k255, "next"}},
    {"the skip stops in front of Ctrl-Z", k300 + "\x1a" "more", {k255}},
    {"an empty file", "", {}},
    {"a file of line ends", "\r\n\r\n", {"", ""}},
    {"bytes 0 and 255 are characters", std::string("\0\xff", 2) + "\r\n", {std::string("\0\xff", 2)}},
};

TEST(TextFile, CutsLinesByTheRules) {
  TempDir dir;
  for (const LinesCase &c : kCases) {
    SCOPED_TRACE(c.name);
    WriteBytes("t.txt", c.bytes);
    TextFile file;
    OpenForReading(file, "t.txt");
    for (const std::string &expected : c.lines) {
      EXPECT_FALSE(AtEndOfFile(file));
      EXPECT_EQ(ReadLine(file), expected);
    }
    EXPECT_TRUE(AtEndOfFile(file));
    // Past the end: empty lines, again and again, without error.
    EXPECT_EQ(ReadLine(file), "");
    EXPECT_EQ(ReadLine(file), "");
    EXPECT_TRUE(AtEndOfFile(file));
    Close(file);
  }
}

TEST(TextFile, LineEndSplitAcrossReadsAndReopeningRewinds) {
  TempDir dir;
  // The CR is the last byte of the first 64 KiB read, its LF the first of the next.
  std::string first(65535, 'a');
  WriteBytes("t.txt", first + "\r\nsecond\r\n");
  TextFile file;
  OpenForReading(file, "t.txt");
  EXPECT_EQ(ReadLine(file), std::string(255, 'a'));
  EXPECT_EQ(ReadLine(file), "second");
  EXPECT_TRUE(AtEndOfFile(file));
  OpenForReading(file, "t.txt");
  EXPECT_EQ(ReadLine(file), std::string(255, 'a'));
  Close(file);
}

TEST(TextFile, WritesCrLfAndAFlushIsSeenByASecondHandle) {
  TempDir dir;
  TextFile out, in;
  CreateForWriting(out, "s.txt");
  WriteLine(out, "one");
  WriteLine(out, "");
  WriteLine(out, "two\nwith LF");
  Flush(out);
  OpenForReading(in, "s.txt");
  EXPECT_EQ(ReadLine(in), "one");
  EXPECT_EQ(ReadLine(in), "");
  EXPECT_EQ(ReadLine(in), "two\nwith LF");
  EXPECT_TRUE(AtEndOfFile(in));
  Close(in);
  Close(out);
  EXPECT_EQ(ReadBytes("s.txt"), "one\r\n\r\ntwo\nwith LF\r\n");
  // Creating again empties it.
  CreateForWriting(out, "s.txt");
  Close(out);
  EXPECT_EQ(ReadBytes("s.txt"), "");
  DeleteFile("s.txt");
  EXPECT_FALSE(std::filesystem::exists("s.txt"));
}

int reads = 0;
ssize_t CountingRead(int fd, void *buffer, size_t count) {
  ++reads;
  return SystemFileCalls().read(fd, buffer, count);
}

TEST(TextFile, ALineReadCostsNoSystemCallOfItsOwn) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\r\n";
  WriteBytes("t.txt", text);
  file_calls.read = CountingRead;
  reads = 0;
  TextFile file;
  OpenForReading(file, "t.txt");
  int lines = 0;
  while (!AtEndOfFile(file)) {
    ReadLine(file);
    ++lines;
  }
  Close(file);
  file_calls = SystemFileCalls();
  EXPECT_EQ(lines, 2000);
  // 21 KB: reads of 8 and 16 KiB for the data, one to see the end.
  EXPECT_LE(reads, 3);
}

// The pager skips lines and jumps back to noted positions: both must land
// where reading line by line lands, refill boundaries included (reads of
// 8 KiB after an open or a seek, doubling up to 64 KiB).
TEST(TextFile, SkipLineAndSeekToLandWhereReadLineDoes) {
  TempDir dir;
  std::vector<std::string> texts;
  for (const LinesCase &c : kCases) texts.push_back(c.bytes);
  std::string across(65535, 'y');  // a CR LF split by the first refill
  across += "\r\nnext\n" + k300 + "\r\r\nlast";
  texts.push_back(across);
  for (std::size_t boundary : {8192u, 8192u + 16384u, 8192u + 16384u + 32768u + 65536u}) {
    std::string split_there(boundary - 1, 'z');  // a CR LF split by that refill
    texts.push_back(split_there + "\r\nafter\r\n" + k300);
  }
  for (const std::string &bytes : texts) {
    SCOPED_TRACE(testing::PrintToString(bytes.substr(0, 40)));
    WriteBytes("t.txt", bytes);
    TextFile file;
    OpenForReading(file, "t.txt");
    std::vector<std::int64_t> starts;
    std::vector<std::string> lines;
    while (!AtEndOfFile(file)) {
      starts.push_back(ReadPosition(file));
      lines.push_back(ReadLine(file));
    }
    for (std::size_t k = 0; k <= lines.size(); ++k) {
      OpenForReading(file, "t.txt");
      for (std::size_t i = 0; i < k; ++i) SkipLine(file);
      EXPECT_EQ(ReadLine(file), k < lines.size() ? lines[k] : "") << "after skipping " << k;
    }
    for (std::size_t k = 0; k < lines.size(); ++k) {
      SeekTo(file, starts[k]);
      EXPECT_EQ(ReadLine(file), lines[k]) << "from the start of line " << k + 1;
    }
    Close(file);
  }
}

int checks = 0;
int reads_with_data = 0;
ssize_t CountingDataRead(int fd, void *buffer, size_t count) {
  const ssize_t n = SystemFileCalls().read(fd, buffer, count);
  if (n > 0) ++reads_with_data;
  return n;
}

// So that a signal to end is acted on while a large file is read.
TEST(TextFile, EveryBufferRefillLooksForARequestToEnd) {
  TempDir dir;
  WriteBytes("t.txt", std::string(1 << 20, 'x') + "\r\nlast\r\n");
  file_calls.read = CountingDataRead;
  SetPendingExitCheck([] { ++checks; });
  TextFile file;
  OpenForReading(file, "t.txt");
  EXPECT_EQ(ReadLine(file), std::string(255, 'x'));
  EXPECT_EQ(ReadLine(file), "last");
  Close(file);
  SetPendingExitCheck(nullptr);
  file_calls = SystemFileCalls();
  EXPECT_GT(reads_with_data, 1);
  EXPECT_GE(checks, reads_with_data);
}

}  // namespace
