// The system calls behind the text files, as a table that a test can point
// at failing versions to see each error reach the run-time error report.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

// Names are looked up in a folder: AT_FDCWD, or one held open (FileName).
struct FileCalls {
  int (*open)(int folder, const char *path, int flags, mode_t mode);
  int (*fstat)(int fd, struct stat *status);
  int (*ftruncate)(int fd, off_t length);
  int (*flock)(int fd, int operation);
  ssize_t (*read)(int fd, void *buffer, size_t count);
  ssize_t (*write)(int fd, const void *buffer, size_t count);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*close)(int fd);
  int (*unlink)(int folder, const char *path);
};

extern FileCalls file_calls;
// The real calls.
FileCalls SystemFileCalls();
