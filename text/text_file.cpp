#include "text_file.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "exit_guard.h"
#include "file_calls.h"
#include "quote.h"
#include "runtime_error.h"

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
// The first read after an open or a seek: the pager's refill (at most 63
// lines skipped and 24 read) mostly fits, and the reads grow from there.
constexpr std::size_t kFirstReadSize = 8 * 1024;

int SystemOpen(int folder, const char *path, int flags, mode_t mode) { return ::openat(folder, path, flags, mode); }
int SystemUnlink(int folder, const char *path) { return ::unlinkat(folder, path, 0); }

[[noreturn]] void Fail(int error_number, const Here &where) {
  RuntimeError(DosErrorCode(error_number), LocationOf(where));
}

[[noreturn]] void CloseAndFail(int fd, int error_number, const Here &where) {
  file_calls.close(fd);
  Fail(error_number, where);
}

// An open that would have to wait (a FIFO without a writer or reader, a
// device) fails with ENXIO under O_NONBLOCK; that name holds no regular file.
int Open(const FileName &name, int flags, const Here &where) {
  const int fd = file_calls.open(name.folder, name.name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  // ELOOP: O_NOFOLLOW met a symbolic link.
  if (fd < 0) Fail(errno == ENXIO || errno == ELOOP ? EACCES : errno, where);
  return fd;
}

struct stat StatusOf(int fd, const Here &where) {
  struct stat status {};
  if (file_calls.fstat(fd, &status) != 0) CloseAndFail(fd, errno, where);
  return status;
}

// A file the reader may empty: a regular one, of this user, with no other
// name that would lead elsewhere to it.
int OpenOwnFile(const FileName &name, struct stat &status, const Here &where) {
  const int fd = Open(name, O_WRONLY | O_CREAT | O_NOFOLLOW, where);
  status = StatusOf(fd, where);
  if (!S_ISREG(status.st_mode) || status.st_nlink != 1 || status.st_uid != geteuid())
    CloseAndFail(fd, EACCES, where);
  return fd;
}

// The file HoldForTheRun keeps locked.
int held_fd = -1;
dev_t held_device = 0;
ino_t held_inode = 0;

// The terminal back first, so that the line is seen; then the report.
[[noreturn]] void RefuseSaying(const std::string &line, const Here &where) {
  RunExitHooks();
  std::fprintf(stderr, "tavrin: %s\n", line.c_str());
  RuntimeError(5, LocationOf(where));
}

// A write that stores fewer bytes than asked is the disk filling up.
void WriteOut(TextFile &file, const Here &where) {
  if (file.buffer.empty()) return;
  errno = 0;
  ssize_t n = file_calls.write(file.fd, file.buffer.data(), file.buffer.size());
  if (n < 0) Fail(errno, where);
  if (static_cast<std::size_t>(n) != file.buffer.size()) RuntimeError(101, LocationOf(where));
  file.buffer.clear();
}

}  // namespace

FileCalls SystemFileCalls() {
  return FileCalls{SystemOpen, ::fstat, ::ftruncate, ::flock, ::read, ::write, ::lseek, ::close, SystemUnlink};
}
FileCalls file_calls = SystemFileCalls();

std::string_view TextFile::Available() {
  if (position < filled) return std::string_view(chunk.get() + position, filled - position);
  if (at_end_of_data) return {};
  CheckPendingExit();  // a large file must not keep the reader from ending
  buffer_start += static_cast<std::int64_t>(filled);
  read_size = read_size == 0 ? kFirstReadSize : std::min(2 * read_size, kBufferSize);
  if (!chunk) chunk.reset(new char[kBufferSize]);
  ssize_t n = file_calls.read(fd, chunk.get(), read_size);
  if (n < 0) Fail(errno, where);
  filled = static_cast<std::size_t>(n);
  position = 0;
  if (n == 0) at_end_of_data = true;
  return std::string_view(chunk.get(), filled);
}

void OpenForReading(TextFile &file, const FileName &name, Here where) {
  if (file.fd >= 0) Close(file, where);
  const int fd = Open(name, O_RDONLY, where);
  if (!S_ISREG(StatusOf(fd, where).st_mode)) CloseAndFail(fd, EACCES, where);
  file = TextFile{};
  file.fd = fd;
  file.name = name.name;
  file.where = where;
}

namespace {

void Create(TextFile &file, const FileName &name, const TextFile *source, const Here &where) {
  if (file.fd >= 0) Close(file, where);
  // Emptied in place, not removed and made anew: a read-only file of that
  // name stays refused, and the lock of HoldForTheRun stays on it.
  struct stat status {};
  const int fd = OpenOwnFile(name, status, where);
  struct stat read {};
  if (source && source->fd >= 0 && file_calls.fstat(source->fd, &read) == 0 && read.st_dev == status.st_dev &&
      read.st_ino == status.st_ino) {
    file_calls.close(fd);
    RefuseSaying(Quoted(source->name) + " and " + Quoted(name.name) + " are one file; it is left as it is", where);
  }
  if (file_calls.ftruncate(fd, 0) != 0) CloseAndFail(fd, errno, where);
  file = TextFile{};
  file.fd = fd;
  file.name = name.name;
  file.writing = true;
  file.where = where;
}

}  // namespace

void CreateForWriting(TextFile &file, const FileName &name, Here where) { Create(file, name, nullptr, where); }

void CreateForWritingApartFrom(TextFile &file, const FileName &name, const TextFile &source, Here where) {
  Create(file, name, &source, where);
}

Line ReadLine(TextFile &file, Here where) {
  file.where = where;
  return ReadTextLine(file);
}

bool AtEndOfFile(TextFile &file, Here where) {
  file.where = where;
  return AtTextEnd(file);
}

void SkipLine(TextFile &file, Here where) {
  file.where = where;
  SkipTextLine(file);
}

std::int64_t ReadPosition(const TextFile &file) {
  return file.buffer_start + static_cast<std::int64_t>(file.position);
}

void SeekTo(TextFile &file, std::int64_t byte, Here where) {
  if (file_calls.lseek(file.fd, static_cast<off_t>(byte), SEEK_SET) < 0) Fail(errno, where);
  file.filled = 0;
  file.position = 0;
  file.read_size = 0;
  file.buffer_start = byte;
  file.at_end_of_data = false;
}

void WriteLine(TextFile &file, const Line &line, Here where) {
  file.buffer.append(line, 0, kMaxLineLength);
  file.buffer.append("\r\n");
  if (file.buffer.size() >= kBufferSize) WriteOut(file, where);
}

void Flush(TextFile &file, Here where) {
  if (file.writing) WriteOut(file, where);
}

void Close(TextFile &file, Here where) {
  if (file.writing) WriteOut(file, where);
  int fd = file.fd;
  file.fd = -1;
  file.buffer.clear();
  if (file_calls.close(fd) != 0) Fail(errno, where);
}

void DeleteFile(const FileName &name, Here where) {
  if (file_calls.unlink(name.folder, name.name.c_str()) != 0) Fail(errno, where);
}

void HoldForTheRun(const FileName &name, Here where) {
  struct stat status {};
  const int fd = OpenOwnFile(name, status, where);
  if (held_fd >= 0 && status.st_dev == held_device && status.st_ino == held_inode) {
    file_calls.close(fd);
    return;
  }
  if (file_calls.flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      file_calls.close(fd);
      RefuseSaying(Quoted(name.name) + " is in use by another reader", where);
    }
    // A file system without locks: the run goes on unguarded, as before.
  }
  if (held_fd >= 0) file_calls.close(held_fd);
  held_fd = fd;
  held_device = status.st_dev;
  held_inode = status.st_ino;
}
