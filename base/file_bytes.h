// Reading a whole file named on a tool's command line (a magazine source, a
// data file, a score, a song).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

// The largest file the tools read. They hold a file whole, and tavrin-check
// adds 8 bytes per line to it, so a file of nothing but line ends costs 9
// bytes of memory per byte; 16 MiB is a hundred times the magazine in the
// tree (and thousands of times a score) and keeps that worst case near 150 MB.
inline constexpr std::int64_t kMaxToolFileBytes = std::int64_t{16} << 20;

inline const char *FileTypeName(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Reads a regular file of at most kMaxToolFileBytes into bytes. Anything else
// is refused without blocking: a FIFO, a device (such as /dev/zero behind a
// symbolic link), a directory, a larger file. False with the reason in error.
inline bool ReadFileBytes(const std::string &path, std::string &bytes, std::string &error) {
  bytes.clear();
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat status {};
  bool ok = ::fstat(fd, &status) == 0;
  if (!ok) {
    error = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    error = std::string(FileTypeName(status.st_mode)) + ", not a regular file";
    ok = false;
  }
  // The size is checked again while reading: the file may grow meanwhile.
  const auto too_large = [&](std::int64_t size, const char *more) {
    error = std::to_string(size) + more + " bytes, more than the " +
            std::to_string(kMaxToolFileBytes >> 20) + " MiB the tools read";
    ok = false;
  };
  if (ok && status.st_size > kMaxToolFileBytes) too_large(status.st_size, "");
  char buffer[65536];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ok = false;
    } else if (n == 0) {
      break;
    } else if (static_cast<std::int64_t>(bytes.size()) + n > kMaxToolFileBytes) {
      too_large(static_cast<std::int64_t>(bytes.size()) + n, " or more");
    } else {
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (!ok) bytes.clear();
  return ok;
}
