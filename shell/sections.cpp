#include "sections.h"

#include "magazine_format.h"
#include "marked_line.h"
#include "text_file.h"
#include "viewer.h"

namespace {

// Copies the section's lines into the scratch file: a missing marker leaves
// it empty, a section without an end marker keeps what it had.
void Extract(const Line &marker, TextFile &data, TextFile &scratch) {
  OpenForReading(data, DataFilePath());
  // Held before it is first emptied: a second reader must not empty or
  // delete the page the first one shows.
  HoldForTheRun(ScratchFilePath());
  // Not when the data file is the scratch file (a link at one name to the
  // other): emptying it would lose the magazine.
  CreateForWritingApartFrom(scratch, ScratchFilePath(), data);
  ForEachSectionLine(
      marker, [&] { return AtEndOfFile(data); }, [&] { return ReadLine(data); },
      [&](const Line &line) { WriteLine(scratch, line); });
  Flush(scratch);
}

}  // namespace

int SectionLineCount(std::string_view data, const Line &marker) {
  MemorySource source{data};
  int count = 0;
  ForEachSectionLine(
      marker, [&] { return AtTextEnd(source); }, [&] { return ReadTextLine(source); }, [&](const Line &) { ++count; });
  return count;
}

void ShowSection(const Line &marker) {
  TextFile data, scratch;
  Extract(marker, data, scratch);
  Close(scratch);
  Close(data);
  ViewFile(ScratchFilePath());
}

void PaintSection(const Line &marker) {
  TextFile data, scratch;
  Extract(marker, data, scratch);
  // The painter reads the scratch file through a handle of its own while
  // ours is still open; the flush above made every line visible to it.
  PaintFile(ScratchFilePath());
  Close(scratch);
  Close(data);
}

// Where the two files are: the bare names unless start-up chose others.
namespace {
std::string data_file = kDataFileName;
FileName scratch_file = kScratchFileName;
}  // namespace

void SetSectionFiles(const std::string &data, const FileName &scratch) {
  data_file = data;
  scratch_file = scratch;
}

const std::string &DataFilePath() { return data_file; }
const FileName &ScratchFilePath() { return scratch_file; }
