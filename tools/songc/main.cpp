// tavrin-songc: compiles a score into an HSC-Tracker song, and writes the
// compiled songs as one C++ byte array for the reader's song table.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "output_file.h"
#include "program.h"
#include "quote.h"
#include "score.h"
#include "song_layout.h"

namespace {

constexpr const char *kProgram = "tavrin-songc";
constexpr const char *kSynopsis =
    "tavrin-songc [--info] SCORE -o SONG.hsc\n"
    "  or:  tavrin-songc --embed OUT.cpp SONG.hsc...";

constexpr const char *kHelpHead =
    "Usage: tavrin-songc [--info] SCORE -o SONG.hsc\n"
    "  or:  tavrin-songc --embed OUT.cpp SONG.hsc...\n"
    "\n"
    "The first form compiles a score (its notation is in tavrin-songc(1), under\n"
    "NOTATION), reports errors as FILE:LINE: error: TEXT and writes nothing when\n"
    "there is one. The second form writes the songs back to back, in the order\n"
    "given, as the C++ byte array and start offsets of the reader's song table.\n"
    "\n";
constexpr const char *kHelpTail =
    "\n"
    "Exit status: 0 written, 1 errors in a score or a song, 2 file error,\n"
    "64 wrong command line.\n";

int UsageError(const std::string &line) { return ::UsageError(kProgram, kSynopsis, line); }

// A score or a song: a regular file of bounded size, as the magazine tools
// read theirs (a FIFO or /dev/zero would block or never end).
bool ReadFile(const std::string &path, std::string &out) {
  std::string why;
  if (ReadFileBytes(path, out, why)) return true;
  std::cerr << "tavrin-songc: cannot read " << Quoted(path) << ": " << why << "\n";
  return false;
}

bool WriteFile(const std::string &path, const std::string &bytes) {
  std::string why;
  if (WriteOutputFile(path, bytes, why)) return true;
  std::cerr << "tavrin-songc: cannot write " << Quoted(path) << ": " << why << "\n";
  return false;
}

int Compile(const std::string &score_path, const std::string &out_path, bool info) {
  std::string text;
  if (!ReadFile(score_path, text)) return 2;
  songc::CompileResult result = songc::CompileScore(text);
  for (const auto &d : result.diagnostics) {
    std::cerr << songc::FormatDiagnostic(score_path, d) << "\n";
  }
  if (!result.ok()) {
    std::error_code ignored;
    std::filesystem::remove(out_path, ignored);
    return 1;
  }
  std::string bytes(result.bytes.begin(), result.bytes.end());
  if (!WriteFile(out_path, bytes)) return 2;
  if (info) {
    const auto &f = result.facts;
    char line[256];
    std::snprintf(line, sizeof line,
                  "%s: %s: %d patterns, %d positions, loop %.1f s (%ld ticks), %zu bytes\n",
                  Quoted(score_path, Quoting::kWhenNeeded).c_str(), Quoted(f.title).c_str(), f.patterns, f.positions, f.loop_seconds,
                  f.loop_ticks, result.bytes.size());
    std::cout << line;
  }
  return 0;
}

int Embed(const std::string &out_path, const std::vector<std::string> &songs) {
  std::string all;
  std::vector<std::size_t> starts{0};
  for (const std::string &path : songs) {
    std::string bytes;
    if (!ReadFile(path, bytes)) return 2;
    if (bytes.size() < kMinSongBytes) {
      std::cerr << "tavrin-songc: " << Quoted(path) << " is too short to be a song\n";
      return 1;
    }
    all += bytes;
    starts.push_back(all.size());
  }
  std::ostringstream cpp;
  cpp << "// Written by tavrin-songc --embed from the compiled scores; edit the scores.\n"
      << "#include \"embedded_songs.h\"\n\n"
      << "static_assert(kSongCount == " << songs.size() << ");\n\n"
      << "const std::size_t kEmbeddedSongStarts[kSongCount + 1] = {";
  for (std::size_t i = 0; i < starts.size(); ++i) cpp << (i ? ", " : "") << starts[i];
  cpp << "};\n\nconst std::uint8_t kEmbeddedSongs[" << all.size() << "] = {";
  char hex[8];
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::snprintf(hex, sizeof hex, "0x%02x,", static_cast<unsigned char>(all[i]));
    cpp << (i % 16 == 0 ? "\n  " : " ") << hex;
  }
  cpp << "\n};\n";
  if (!WriteFile(out_path, cpp.str())) return 2;
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  std::string out, embed;
  bool info = false;
  const auto set = [](std::string &field) {
    return [&field](const char *value) {
      field = value;
      return std::string();
    };
  };
  const std::vector<OptionRow> rows = {
      {"output", 'o', "SONG.hsc", "where the compiled song goes", set(out)},
      {"info", 0, nullptr, "print the song's patterns, positions and loop time",
       [&info](const char *) {
         info = true;
         return std::string();
       }},
      {"embed", 0, "OUT.cpp", "write the songs given as one C++ byte array", set(embed)}};
  const ParsedCommandLine command = ParseOptions({argv, argv + argc}, kProgram, kSynopsis,
                                                 kHelpHead + OptionHelpLines(rows) + kHelpTail, rows);
  if (command.exit_code) return *command.exit_code;
  const std::vector<std::string> &operands = command.operands;
  if (!embed.empty()) {
    if (!out.empty() || info) return UsageError("--embed takes neither -o nor --info");
    if (operands.empty()) return UsageError("no song to embed");
    return Embed(embed, operands);
  }
  if (operands.empty()) return UsageError("missing operand");
  if (operands.size() > 1) return UsageError("extra operand " + Quoted(operands[1]));
  if (out.empty()) return UsageError("no output file: -o SONG.hsc");
  return Compile(operands[0], out, info);
}
