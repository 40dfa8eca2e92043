#include "runtime_error.h"

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "exit_guard.h"

CodeLocation LocationOf(const std::source_location &where) {
  std::string_view file = where.file_name();
  if (auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  // 16-bit FNV-1a of the file's base name: stable across builds and checkouts.
  std::uint32_t hash = 2166136261u;
  for (char c : file) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return CodeLocation{static_cast<std::uint16_t>(hash ^ (hash >> 16)), static_cast<std::uint16_t>(where.line())};
}

int DosErrorCode(int error_number) {
  switch (error_number) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case ETXTBSY: return 5;
    case EBADF: return 6;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 101;
    case EROFS: return 150;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return 152;
    case EMEDIUMTYPE: return 157;
    case EIO: return 162;
    default: return error_number & 0xFF;
  }
}

std::string RuntimeErrorText(int code, CodeLocation location) {
  char text[48];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\n", code, location.segment, location.offset);
  return text;
}

namespace {
bool reported = false;
}  // namespace

void RuntimeError(int code, CodeLocation location) {
  reported = true;
  ExitProgram(code, RuntimeErrorText(code, location));
}

bool RuntimeErrorReported() { return reported; }
