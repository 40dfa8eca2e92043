// Turns the magazine's UTF-8 section sources into the reader's data file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Converts one UTF-8 source (LF or CR LF line ends) to code page 437 lines,
// each followed by CR LF, and appends them to out. Returns one message per
// character that cannot go into the data file, "name:line:column: error: ...";
// out holds nothing useful when any are returned.
std::vector<std::string> ConvertSource(std::string_view name, std::string_view utf8,
                                       std::string &out);
