#include "text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "file_calls.h"
#include "runtime_error.h"

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

int SystemOpen(const char *path, int flags, mode_t mode) { return ::open(path, flags, mode); }

[[noreturn]] void Fail(int error_number, const Here &where) {
  RuntimeError(DosErrorCode(error_number), LocationOf(where));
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

FileCalls SystemFileCalls() { return FileCalls{SystemOpen, ::read, ::write, ::lseek, ::close, ::unlink}; }
FileCalls file_calls = SystemFileCalls();

std::string_view TextFile::Available() {
  if (position < buffer.size()) return std::string_view(buffer).substr(position);
  if (at_end_of_data) return {};
  buffer_start += static_cast<std::int64_t>(buffer.size());
  buffer.resize(kBufferSize);
  ssize_t n = file_calls.read(fd, buffer.data(), buffer.size());
  if (n < 0) Fail(errno, where);
  buffer.resize(static_cast<std::size_t>(n));
  position = 0;
  if (n == 0) at_end_of_data = true;
  return buffer;
}

void OpenForReading(TextFile &file, const std::string &name, Here where) {
  if (file.fd >= 0) Close(file, where);
  int fd = file_calls.open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) Fail(errno, where);
  file = TextFile{};
  file.fd = fd;
  file.name = name;
  file.where = where;
}

void CreateForWriting(TextFile &file, const std::string &name, Here where) {
  if (file.fd >= 0) Close(file, where);
  // O_NOFOLLOW: a symbolic link planted at the name must not get another
  // file emptied. The open fails with ELOOP, reported as access denied.
  int fd = file_calls.open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) Fail(errno == ELOOP ? EACCES : errno, where);
  file = TextFile{};
  file.fd = fd;
  file.name = name;
  file.writing = true;
  file.where = where;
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
  file.buffer.clear();
  file.position = 0;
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

void DeleteFile(const std::string &name, Here where) {
  if (file_calls.unlink(name.c_str()) != 0) Fail(errno, where);
}
