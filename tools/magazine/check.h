// Finds what would go wrong when the reader shows a magazine data file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class Severity { kError, kWarning };

// One problem, at a line of the data file (line 0: the file as a whole).
struct Finding {
  int line = 0;
  Severity severity = Severity::kError;
  std::string text;
};

// The findings, whole-file ones first and then in line order, and what was read.
struct CheckResult {
  std::vector<Finding> findings;
  int lines = 0;           // lines the reader sees, up to a Ctrl-Z
  int sections_found = 0;  // of the fifteen the reader asks for
};

// Cuts the bytes into lines by the reader's own rules and checks every
// section that the reader asks for.
CheckResult CheckMagazine(std::string_view bytes);

// "FILE:LINE: error: text" ("FILE: error: text" for a whole-file finding).
std::string FormatFinding(std::string_view file, const Finding &finding);

// The closing line: "FILE: 2 errors, 1 warning (...)" or "FILE: clean (...)".
std::string FormatSummary(std::string_view file, const CheckResult &result);
