// What every program of the package says about itself, by the GNU
// conventions: --version on standard output, and the exit status of a
// command line it cannot take.
#pragma once

#include <getopt.h>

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

// The options every program takes the same way, for the option a program's
// own getopt_long switch leaves to its default: 'h' writes the help to
// standard output, 'V' the version, anything else (getopt's '?' after its own
// message) the usage hint to standard error. The exit status to end with.
int EndWithCommonOption(int option, std::string_view program, std::string_view help, std::string_view synopsis);

// getopt_long, but a wrong option is named here, in getopt's own words with
// the user's word quoted: getopt writes it byte for byte, escapes and all.
// Returns what getopt_long returns, and '?' after every wrong option (a
// missing value included), its line written to standard error.
int NextOption(int argc, char **argv, const char *short_options, const option *long_options);
