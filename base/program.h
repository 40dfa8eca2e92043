// What every program of the package says about itself, by the GNU
// conventions: --version on standard output, and the exit status of a
// command line it cannot take.
#pragma once

#include <string>
#include <string_view>

// A wrong option, a missing or wrong value, a missing or extra operand
// (sysexits' EX_USAGE).
constexpr int kUsageExit = 64;

// The package's version, one number for every program.
std::string_view PackageVersion();

// What --version prints: "PROGRAM (tavrin) VERSION" ("tavrin VERSION" for the
// reader), the copyright and the licence.
std::string VersionText(std::string_view program);

// What a program writes to standard error after the line that names the
// wrong option or value: its synopsis and where to read more.
std::string UsageHint(std::string_view program, std::string_view synopsis);
