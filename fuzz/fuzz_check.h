// What a fuzz target asserts: a broken property prints what broke and aborts,
// which libFuzzer reports as a crash and saves the input for.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

[[noreturn]] inline void FuzzCheckFailed(const char *condition, const char *file, int line,
                                         const std::string &detail) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition);
  if (!detail.empty()) std::fprintf(stderr, "  %s\n", detail.c_str());
  std::abort();
}

// FUZZ_CHECK(condition) or FUZZ_CHECK(condition, detail): detail is a
// std::string expression, worked out only when the condition fails.
#define FUZZ_CHECK(condition, ...) \
  ((condition) ? void(0)           \
               : FuzzCheckFailed(#condition, __FILE__, __LINE__, std::string(__VA_ARGS__)))

// Bytes as C-style escapes, for a detail line.
inline std::string Escaped(std::string_view bytes) {
  std::string s = "\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      s += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    }
  }
  return s + "\"";
}

// A small deterministic generator, seeded from the input, for choices a
// target makes beside the bytes it tests (where to cut them into pieces).
struct FuzzRandom {
  std::uint32_t state;
  std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }
};
