// tavrin-songc: compiles a score into an HSC-Tracker song, and writes the
// compiled songs as one C++ byte array for the reader's song table.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "score.h"
#include "song_layout.h"

namespace {

constexpr const char *kUsage =
    "usage: tavrin-songc SCORE -o SONG.hsc [--info]\n"
    "       tavrin-songc --embed OUT.cpp SONG.hsc...\n"
    "\n"
    "The first form compiles a score (see music/songs/README.md for the notation),\n"
    "reports errors as FILE:LINE: error: TEXT and writes nothing when there is one.\n"
    "--info prints the song's patterns, positions and loop time.\n"
    "The second form writes the songs back to back, in the order given, as the\n"
    "byte array and start offsets that music/songs/embedded_songs.h declares.\n";

bool ReadFile(const std::string &path, std::string &out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return !in.bad();
}

// Writes beside the target and renames, so a failed run leaves no half file.
bool WriteFile(const std::string &path, const std::string &bytes) {
  std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  return !error;
}

int Compile(const std::string &score_path, const std::string &out_path, bool info) {
  std::string text;
  if (!ReadFile(score_path, text)) {
    std::cerr << "tavrin-songc: cannot read " << score_path << "\n";
    return 2;
  }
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
  if (!WriteFile(out_path, bytes)) {
    std::cerr << "tavrin-songc: cannot write " << out_path << "\n";
    return 2;
  }
  if (info) {
    const auto &f = result.facts;
    char line[256];
    std::snprintf(line, sizeof line,
                  "%s: \"%s\": %d patterns, %d positions, loop %.1f s (%ld ticks), %zu bytes\n",
                  score_path.c_str(), f.title.c_str(), f.patterns, f.positions, f.loop_seconds,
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
    if (!ReadFile(path, bytes)) {
      std::cerr << "tavrin-songc: cannot read " << path << "\n";
      return 2;
    }
    if (bytes.size() < kMinSongBytes) {
      std::cerr << "tavrin-songc: " << path << " is too short to be a song\n";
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
  if (!WriteFile(out_path, cpp.str())) {
    std::cerr << "tavrin-songc: cannot write " << out_path << "\n";
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage;
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--embed") {
    if (args.size() < 3) {
      std::cerr << kUsage;
      return 2;
    }
    return Embed(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  }
  std::string score, out;
  bool info = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) {
      out = args[++i];
    } else if (args[i] == "--info") {
      info = true;
    } else if (score.empty() && !args[i].empty() && args[i][0] != '-') {
      score = args[i];
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (score.empty() || out.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  return Compile(score, out, info);
}
