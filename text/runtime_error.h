// The run-time error report: the one way in which a failed file operation
// ends the program. "Runtime error NNN at SSSS:OOOO." on standard output, and
// the error code as the exit code.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>

// Where an operation failed: a 16-bit number of its source file and its line.
struct CodeLocation {
  std::uint16_t segment;
  std::uint16_t offset;
};
CodeLocation LocationOf(const std::source_location &where);

// The DOS error code for an errno value of a failed file call.
int DosErrorCode(int error_number);

// The report's text, line end included.
std::string RuntimeErrorText(int code, CodeLocation location);

// Restores what the exit guard restores (palette, music, terminal), writes
// the report and ends the program with the code.
[[noreturn]] void RuntimeError(int code, CodeLocation location);
// Whether the program is ending with the report (for what runs at exit).
bool RuntimeErrorReported();
