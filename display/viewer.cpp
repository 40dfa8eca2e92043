#include "viewer.h"

#include <algorithm>

#include "console.h"
#include "marked_line.h"
#include "palette.h"
#include "text_file.h"

namespace {

constexpr std::uint8_t kFadePause = 10;

void ReadSlots(Viewer &v) {
  for (Line &slot : v.slots) slot = ReadLine(v.file);
}

}  // namespace

void CountLines(Viewer &v) {
  OpenForReading(v.file, v.path);
  v.line_count = 0;
  v.line_marks.clear();
  while (!AtEndOfFile(v.file)) {
    if (v.line_count % kLinesPerMark == 0) v.line_marks.push_back(ReadPosition(v.file));
    SkipLine(v.file);
    ++v.line_count;
  }
}

void FillPage(Viewer &v) {
  OpenForReading(v.file, v.path);
  std::int64_t skipped = 0;
  if (v.offset > 0 && !v.line_marks.empty()) {
    const auto mark = std::min<std::size_t>(static_cast<std::size_t>(v.offset / kLinesPerMark), v.line_marks.size() - 1);
    SeekTo(v.file, v.line_marks[mark]);
    skipped = static_cast<std::int64_t>(mark) * kLinesPerMark;
  }
  for (; skipped < v.offset; ++skipped) SkipLine(v.file);
  ReadSlots(v);
}

// Rows are not cleared: a shorter new line leaves the tail of the old one.
void DrawPage(const Viewer &v) {
  for (int row = 1; row <= kPageRows; ++row) {
    MoveCursor(1, row);
    WriteMarkedLine(v.slots[row - 1]);
  }
}

std::int64_t PageDownOffset(std::int64_t offset, std::int64_t line_count) {
  if (offset + kPageRows >= line_count) return offset;
  return std::min(offset + kPageRows, line_count - kPageRows);
}

bool MovePage(Viewer &v, std::uint8_t scan) {
  const std::int64_t last_page = v.line_count - kPageRows;
  switch (scan) {
    case kScanDown:
    case kScanRight:
      if (v.offset + kPageRows < v.line_count) {
        v.offset += 1;
        FillPage(v);
      }
      return true;
    case kScanUp:
    case kScanLeft:
      v.offset -= 1;
      if (v.offset <= 0) v.offset = 0;
      FillPage(v);
      return true;
    case kScanPgDn:
      if (const std::int64_t offset = PageDownOffset(v.offset, v.line_count); offset != v.offset) {
        v.offset = offset;
        FillPage(v);
      }
      return true;
    case kScanPgUp:
      v.offset -= kPageRows;
      if (v.offset <= 1) v.offset = 1;
      FillPage(v);
      return true;
    case kScanEnd:
      v.offset = last_page;
      FillPage(v);
      return true;
    case kScanHome:
      v.offset = last_page <= 1 ? last_page : 1;
      FillPage(v);
      return true;
    default:
      return false;
  }
}

void ViewFile(const FileName &path) {
  Viewer v;
  v.path = path;
  SavePalette();
  FadeOut(kFadePause);
  ClearScreen();

  CountLines(v);
  OpenForReading(v.file, path);
  ReadSlots(v);
  DrawPage(v);
  FadeIn(kFadePause);

  for (bool quit = false; !quit;) {
    DrawPage(v);
    for (bool taken = false; !taken;) {
      std::uint8_t key = GetKey();
      if (PagerQuitKey(key))
        quit = taken = true;
      else if (key == 0)
        taken = MovePage(v, GetKey());
    }
  }
  Close(v.file);
  FadeOut(kFadePause);
  ClearScreen();
}
