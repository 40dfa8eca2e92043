// What every part of the magazine check shares: the findings as they are
// reported, and the characters of a line as the marked-line writer puts
// them on the screen.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check.h"

namespace checker {

std::string Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

struct Report {
  std::vector<Finding> findings;
  void Error(int line, std::string text) { findings.push_back({line, Severity::kError, std::move(text)}); }
  void Warning(int line, std::string text) { findings.push_back({line, Severity::kWarning, std::move(text)}); }
};

// A character as the marked-line writer puts it on the screen.
struct WrittenChar {
  unsigned char glyph;
  int background;
  int column;  // of the character in the line, from 1
};

std::string_view Trimmed(std::string_view s);

// Why a line that is not the marker still looks like it, or nullptr.
const char *NearMiss(std::string_view line, std::string_view marker);

}  // namespace checker
