// Compiles a text score into an HSC-Tracker song (the format AdPlug's HSC
// player reads): instruments by FM settings, patterns as rows of cells, the
// order list, and the raw extras (order leftovers, trailing bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace songc {

// One message about a score; line 0 means the score as a whole.
struct Diagnostic {
  int line = 0;
  bool error = true;
  std::string text;
};

// What the compiled song holds and how long it plays before it repeats.
struct SongFacts {
  std::string title;
  int patterns = 0;        // patterns stored
  int positions = 0;       // order positions before the first 0xFF
  long loop_ticks = 0;     // player ticks of one pass of the repeating part
  double loop_seconds = 0; // loop_ticks at 18.2 ticks per second
  int trailing = 0;        // bytes after the last pattern
};

// The result of one compilation.
struct CompileResult {
  std::vector<std::uint8_t> bytes;  // the song; empty when an error was found
  std::vector<Diagnostic> diagnostics;
  SongFacts facts;
  // True when no diagnostic is an error.
  bool ok() const;
};

// Compiles the text of one score.
CompileResult CompileScore(std::string_view text);

// "FILE:LINE: error: TEXT" (or "warning"), the form editors jump to.
std::string FormatDiagnostic(std::string_view file, const Diagnostic &diagnostic);

}  // namespace songc
