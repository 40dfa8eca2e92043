// Writes the golden logs of the five built-in songs (song_log.h) into a
// folder: the build's song-logs target runs it on tests/music/songs/logs.
//
//   song_log DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "song_log.h"
#include "songs.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fputs("usage: song_log DIR\n", stderr);
    return 2;
  }
  for (int n = 0; n < kSongCount; ++n) {
    const std::string path = std::string(argv[1]) + "/song" + std::to_string(n) + ".log";
    const std::string log = BuiltInSongLog(n);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.write(log.data(), static_cast<std::streamsize>(log.size()))) {
      std::fprintf(stderr, "song_log: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
