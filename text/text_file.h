// Text files read and written a line at a time, by bare names in the current
// directory. Every operation is tested at once: a failure ends the program
// with the run-time error report, so none of them hands an error back.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "here.h"
#include "text_lines.h"

// A file's name and the folder it is looked up in: the current directory, or
// a folder held open by its descriptor, inside which the name is all that
// is ever used (renaming the folder's path, or putting something else
// there, changes nothing for the program).
struct FileName {
  FileName() = default;
  FileName(const char *bare) : name(bare) {}
  FileName(std::string bare) : name(std::move(bare)) {}
  FileName(int in_folder, std::string inside) : folder(in_folder), name(std::move(inside)) {}
  int folder = AT_FDCWD;
  std::string name;
};

struct TextFile {
  int fd = -1;
  std::string name;
  bool writing = false;
  // Writing: bytes not yet handed to the system.
  std::string buffer;
  // Reading: bytes buffered from the file, so that a line costs no system
  // call; never cleared, only read into.
  std::unique_ptr<char[]> chunk;
  std::size_t filled = 0;         // bytes of chunk read
  std::size_t position = 0;       // next unread byte of chunk
  std::int64_t buffer_start = 0;  // where in the file chunk[0] stands
  std::size_t read_size = 0;      // of the last read since the open or seek
  bool at_end_of_data = false;
  Here where;  // the operation reading, for a failure inside a refill

  // The line rules' byte source.
  std::string_view Available();
  void Advance(std::size_t n) { position += n; }
};

// Only a regular file is a text file: a FIFO would block the reader and a
// device like /dev/zero never end, so anything else at the name is refused
// (access denied), and found out without waiting on it.

// Opens for reading from the first byte; an open handle is closed first, so
// opening again rewinds.
void OpenForReading(TextFile &file, const FileName &name, Here where = Here::current());
// Creates the file empty (or empties it) and opens it for writing. An
// existing file is emptied only when it is a regular file of the user's with
// no other name: a symbolic or hard link planted at the name must not get
// another file emptied (access denied).
void CreateForWriting(TextFile &file, const FileName &name, Here where = Here::current());
// The same, but the file must not be the one source has open (same device
// and inode, through whatever links): emptying it would lose what source
// reads. That is refused as access denied, after a line on standard error
// that says so, and nothing is changed.
void CreateForWritingApartFrom(TextFile &file, const FileName &name, const TextFile &source,
                               Here where = Here::current());
// Keeps the file locked until the program ends, creating it if it is
// missing, so that a second reader cannot empty it under the first: the
// second one ends with the access-denied report. Calling it again for the
// same file does nothing.
void HoldForTheRun(const FileName &name, Here where = Here::current());
Line ReadLine(TextFile &file, Here where = Here::current());
bool AtEndOfFile(TextFile &file, Here where = Here::current());
// Moves past one line by the same rules as ReadLine, keeping nothing of it.
void SkipLine(TextFile &file, Here where = Here::current());
// The byte of the file that the next read starts at.
std::int64_t ReadPosition(const TextFile &file);
// Goes on reading from a byte that ReadPosition gave for this file.
void SeekTo(TextFile &file, std::int64_t byte, Here where = Here::current());
// Writes the line's characters, then CR LF.
void WriteLine(TextFile &file, const Line &line, Here where = Here::current());
// Hands everything written so far to the system, so that another handle sees it.
void Flush(TextFile &file, Here where = Here::current());
void Close(TextFile &file, Here where = Here::current());
void DeleteFile(const FileName &name, Here where = Here::current());
