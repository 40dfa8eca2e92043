// Where a file operation was called from, for the run-time error report:
// std::source_location where the standard library has it. The fuzzing build
// (clang 14 over libstdc++ 12, whose std::source_location needs a builtin
// that compiler lacks) gets the same members from the builtins it does have.
#pragma once

#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
using Here = std::source_location;
#else
#include <cstdint>
class Here {
 public:
  static constexpr Here current(const char *file = __builtin_FILE(),
                                std::uint_least32_t line = __builtin_LINE()) noexcept {
    Here here;
    here.file_ = file;
    here.line_ = line;
    return here;
  }
  constexpr const char *file_name() const noexcept { return file_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }

 private:
  const char *file_ = "";
  std::uint_least32_t line_ = 0;
};
#endif
