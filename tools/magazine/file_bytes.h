// Reading a whole file for the magazine tools' command lines.
#pragma once

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

// The file's bytes, or nothing with errno set (a directory fails too).
inline std::optional<std::string> ReadFileBytes(const std::string &path) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    bytes.append(buffer, n);
  const bool failed = std::ferror(file);
  const int error = errno;
  std::fclose(file);
  if (failed) {
    errno = error;
    return std::nullopt;
  }
  return bytes;
}
