// The reader's path from the data file to the page on view: the line reader
// on the data file, the extraction into the scratch file, and the pager's
// counting and moves, each against a model built straight from the bytes.
//
// Input: byte 0 picks the marker, byte 1 the most bytes one read() hands
// over, in eights (0: as many as asked; short reads put line ends, long
// lines and Ctrl-Z on the refill boundaries; not shorter than 8 bytes, as
// every refill zero-fills the 64 KiB buffer first), byte 2 the number of
// moves (up to 48), then the moves, one byte each; the rest is the data file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "file_calls.h"
#include "fuzz_check.h"
#include "scripted.h"
#include "sections.h"
#include "text_file.h"
#include "viewer.h"

namespace {

// The line rules, byte by byte as they are stated: a line runs to its CR or
// Ctrl-Z and the first 255 of its characters are taken; an LF right after
// the CR belongs to the line end; Ctrl-Z or the end of the bytes ends the text.
struct ModelLine {
  std::string text;
  std::size_t start;  // offset of its first byte
};

std::vector<ModelLine> ModelLines(std::string_view bytes) {
  std::vector<ModelLine> lines;
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] != 26) {
    ModelLine line{"", i};
    for (; i < bytes.size() && bytes[i] != '\r' && bytes[i] != 26; ++i)
      if (line.text.size() < 255) line.text += bytes[i];
    if (i < bytes.size() && bytes[i] == '\r' && ++i < bytes.size() && bytes[i] == '\n') ++i;
    lines.push_back(line);
  }
  return lines;
}

std::string ReadAll(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t read_limit = 0;
ssize_t LimitedRead(int fd, void *buffer, size_t count) {
  return ::read(fd, buffer, read_limit ? std::min(count, read_limit) : count);
}

ScriptedFrontend front;
std::filesystem::path work_dir;

void RemoveWorkDir() {
  std::error_code ignored;
  std::filesystem::remove_all(work_dir, ignored);
}

// The window offset after a key, by the pager's key table; false for a key
// the pager ignores.
bool ModelMove(std::int64_t &offset, std::int64_t count, std::uint8_t scan) {
  const std::int64_t last_page = count - kPageRows;
  switch (scan) {
    case kScanDown:
    case kScanRight:
      if (offset + kPageRows < count) offset += 1;
      return true;
    case kScanUp:
    case kScanLeft:
      offset = std::max<std::int64_t>(offset - 1, 0);
      return true;
    case kScanPgDn:
      if (offset + kPageRows < count) offset = std::min(offset + kPageRows, last_page);
      return true;
    case kScanPgUp:
      offset = std::max<std::int64_t>(offset - kPageRows, 1);
      return true;
    case kScanEnd:
      offset = last_page;
      return true;
    case kScanHome:
      offset = last_page <= 1 ? last_page : 1;
      return true;
    default:
      return false;
  }
}

void CheckWindow(const Viewer &v, const std::vector<ModelLine> &lines, std::int64_t offset) {
  for (int row = 0; row < kPageRows; ++row) {
    const std::size_t at = static_cast<std::size_t>(std::max<std::int64_t>(offset, 0) + row);
    const std::string expected = at < lines.size() ? lines[at].text : "";
    FUZZ_CHECK(v.slots[static_cast<std::size_t>(row)] == expected,
               "offset " + std::to_string(offset) + " row " + std::to_string(row + 1) + ": " +
                   Escaped(v.slots[static_cast<std::size_t>(row)]) + " for " + Escaped(expected));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The reader's files are bare names in the current directory: this target
  // works in a directory of its own (in memory where there is a tmpfs), so
  // the corpus folders and -artifact_prefix given to it must be absolute
  // paths (scripts/fuzz gives them so).
  const char *base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string name = std::string(base) + "/tavrin-fuzz-XXXXXX";
  if (!mkdtemp(name.data())) std::abort();
  work_dir = name;
  std::filesystem::current_path(work_dir);
  std::atexit(RemoveWorkDir);
  file_calls.read = LimitedRead;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 3) return 0;
  static const Line kMarkers[] = {"=Cover=", "=Menu=", "", "=End="};
  const Line &marker = kMarkers[data[0] % std::size(kMarkers)];
  read_limit = 8u * data[1];
  // Each move refills the window, and each refill zero-fills the buffer
  // first: more moves would only slow the runs down.
  const std::size_t move_count = std::min<std::size_t>(data[2] % 49, size - 3);
  const std::uint8_t *moves = data + 3;
  const std::string bytes(reinterpret_cast<const char *>(moves + move_count),
                          size - 3 - move_count);

  // The data file, line by line and by position.
  const std::vector<ModelLine> lines = ModelLines(bytes);
  {
    std::ofstream(kDataFileName, std::ios::binary | std::ios::trunc) << bytes;
    TextFile file;
    OpenForReading(file, kDataFileName);
    for (const ModelLine &line : lines) {
      FUZZ_CHECK(!AtEndOfFile(file));
      FUZZ_CHECK(ReadPosition(file) == static_cast<std::int64_t>(line.start));
      const Line read = ReadLine(file);
      FUZZ_CHECK(read == line.text, Escaped(read) + " for " + Escaped(line.text));
    }
    FUZZ_CHECK(AtEndOfFile(file));
    FUZZ_CHECK(ReadLine(file).empty());
    // Back to a line by its position, as the pager's marks do.
    if (!lines.empty()) {
      const ModelLine &line = lines[bytes.size() % lines.size()];
      SeekTo(file, static_cast<std::int64_t>(line.start));
      FUZZ_CHECK(ReadLine(file) == line.text);
    }
    Close(file);
  }

  // The section copied into the scratch file.
  std::vector<ModelLine> section;
  std::string scratch;
  {
    auto line = std::find_if(lines.begin(), lines.end(),
                             [&](const ModelLine &l) { return l.text == marker; });
    if (line != lines.end())
      for (++line; line != lines.end() && line->text != "=End="; ++line) {
        section.push_back({line->text, scratch.size()});
        scratch += line->text + "\r\n";
      }
  }
  StartConsole(&front);
  PaintSection(marker);
  FUZZ_CHECK(ReadAll(kScratchFileName) == scratch,
             Escaped(ReadAll(kScratchFileName)) + " for " + Escaped(scratch));

  // The pager on it: the count, the marks, the window after each move.
  Viewer v;
  v.path = kScratchFileName;
  CountLines(v);
  const auto count = static_cast<std::int64_t>(section.size());
  FUZZ_CHECK(v.line_count == count);
  FUZZ_CHECK(v.line_marks.size() == section.size() / kLinesPerMark +
                                         (section.size() % kLinesPerMark != 0));
  for (std::size_t m = 0; m < v.line_marks.size(); ++m)
    FUZZ_CHECK(v.line_marks[m] ==
               static_cast<std::int64_t>(section[m * kLinesPerMark].start));
  std::int64_t offset = 0;
  FillPage(v);
  CheckWindow(v, section, offset);
  static constexpr std::uint8_t kScans[] = {kScanDown, kScanUp,  kScanPgDn, kScanPgUp, kScanEnd,
                                            kScanHome, kScanLeft, kScanRight, 0x3B /* F1 */};
  for (std::size_t i = 0; i < move_count; ++i) {
    const std::uint8_t scan = kScans[moves[i] % std::size(kScans)];
    const bool moved = ModelMove(offset, count, scan);
    FUZZ_CHECK(MovePage(v, scan) == moved);
    FUZZ_CHECK(v.offset == offset, std::to_string(v.offset) + " for " + std::to_string(offset));
    CheckWindow(v, section, offset);
  }
  Close(v.file);
  return 0;
}
