/*
 * Formats the texts of findings and tells how a line differs from a marker it resembles, with no
 * state kept between calls.
 */
#include "check_report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace checker {

std::string Printf(const char *format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // The result is the length the whole text would need, so 2000 is clamped to the 1023 characters
  // that fit, and a negative result gives an empty string.
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // All that was written: a '%c' of byte 0 does not cut the text short.
  return std::string(buffer, static_cast<std::size_t>(std::clamp(n, 0, int{sizeof buffer} - 1)));
}

// The result is a view into the same bytes as s and must not outlive them; a line of nothing but
// blanks and TABs comes back empty.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Changes only A-Z, so bytes above 0x7F must match exactly, whatever the locale.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// A line that differs in both blanks and case is put down to "letter case", since the blanks are
// already trimmed when case is compared.
const char *NearMiss(std::string_view line, std::string_view marker) {
  if (line == marker) return nullptr;
  const std::string_view core = Trimmed(line);
  if (core == marker) return "blanks around it";
  if (SameIgnoringCase(core, marker)) return "letter case";
  return nullptr;
}

}  // namespace checker
