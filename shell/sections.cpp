#include "sections.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "marked_line.h"
#include "text_file.h"
#include "viewer.h"

namespace {

std::string data_file = kDataFileName;
std::string scratch_file = kScratchFileName;

// Set while a section is taken from the data file. A failed call there ends
// the program inside it with the run-time error report; after the report,
// when what failed was the data file, one line on standard error says so in
// words. The file is tried again for it: the report's code is all that the
// failed call left behind.
bool extracting = false;

void NoteUnreadableDataFile() {
  if (!extracting) return;
  int error = 0;
  const int fd = open(data_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
  } else {
    char byte;
    if (read(fd, &byte, 1) < 0) error = errno;
    close(fd);
  }
  if (error) std::fprintf(stderr, "tavrin: %s: %s\n", data_file.c_str(), std::strerror(error));
}

// Runs at exit, after the report; nothing unless a section was being taken.
[[maybe_unused]] const int note_hooked = std::atexit(NoteUnreadableDataFile);

// Copies the lines between the first line equal to the marker and the next
// "=End=" line into the scratch file. Both searches stop at the end of the
// text: a missing marker leaves the scratch file empty, a section without
// "=End=" keeps what it had.
void Extract(const Line &marker, TextFile &data, TextFile &scratch) {
  extracting = true;
  OpenForReading(data, data_file);
  CreateForWriting(scratch, scratch_file);
  bool found = false;
  while (!found && !AtEndOfFile(data)) found = ReadLine(data) == marker;
  while (found && !AtEndOfFile(data)) {
    Line line = ReadLine(data);
    if (line == "=End=") break;
    WriteLine(scratch, line);
  }
  Flush(scratch);
  extracting = false;
}

}  // namespace

void SetSectionFiles(const std::string &data, const std::string &scratch) {
  data_file = data;
  scratch_file = scratch;
}

const std::string &DataFilePath() { return data_file; }
const std::string &ScratchFilePath() { return scratch_file; }

void ShowSection(const Line &marker) {
  TextFile data, scratch;
  Extract(marker, data, scratch);
  Close(scratch);
  Close(data);
  ViewFile(scratch_file);
}

void PaintSection(const Line &marker) {
  TextFile data, scratch;
  Extract(marker, data, scratch);
  // The painter reads the scratch file through a handle of its own while
  // ours is still open; the flush above made every line visible to it.
  PaintFile(scratch_file);
  Close(scratch);
  Close(data);
}
