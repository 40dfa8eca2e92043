// tavrin-render: plays an HSC song, or one of the reader's built-in songs,
// into a WAV file through the reader's player.
//
//   tavrin-render (SONG.hsc | --song N) [--seconds S] -o OUT.wav
//
// Without --seconds it renders one pass of the song, up to where it wraps.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "kit.h"
#include "song_render.h"
#include "song_layout.h"
#include "songs.h"

namespace {

int Usage() {
  std::fputs("usage: tavrin-render (SONG.hsc | --song N) [--seconds S] -o OUT.wav\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  std::optional<std::string> file, out;
  std::optional<int> number;
  std::optional<double> seconds;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--song" && has_value)
      number = std::atoi(argv[++i]);
    else if (arg == "--seconds" && has_value)
      seconds = std::atof(argv[++i]);
    else if (arg == "-o" && has_value)
      out = argv[++i];
    else if (!arg.empty() && arg[0] != '-' && !file)
      file = arg;
    else
      return Usage();
  }
  if (!out || file.has_value() == number.has_value()) return Usage();

  std::vector<std::uint8_t> loaded;
  const std::uint8_t *song = nullptr;
  if (number) {
    if (*number < 0 || *number >= kSongCount) return Usage();
    const SongEntry entry = SongTableEntry(*number);
    if (entry.size < kMinSongBytes) {
      std::fprintf(stderr, "tavrin-render: song %d is not built into this reader\n", *number);
      return 1;
    }
    song = entry.bytes;  // played in place, as the reader plays it
  } else {
    std::ifstream in(*file, std::ios::binary);
    if (in) loaded.assign(std::istreambuf_iterator<char>(in), {});
    if (loaded.size() < kMinSongBytes) {
      std::fprintf(stderr, "tavrin-render: %s is not an HSC song\n", file->c_str());
      return 1;
    }
    // Zeros after the file: whatever its order list names, play reads no
    // further than the largest song the loader takes.
    loaded.resize(std::max(loaded.size(), std::size_t{kMaxSongBytes}), 0);
    song = loaded.data();
  }

  const std::uint64_t frames =
      seconds ? static_cast<std::uint64_t>(*seconds * kMusicRate + 0.5) : FramesForTicks(PassTicks(song));
  if (frames == 0) {
    std::fputs("tavrin-render: the song does not load\n", stderr);
    return 1;
  }
  const std::string wav = WavBytes(RenderSong(song, frames));
  std::ofstream(*out, std::ios::binary).write(wav.data(), static_cast<std::streamsize>(wav.size()));
  std::fprintf(stderr, "%s: %llu frames, %.3f s at %d Hz, %d channels\n", out->c_str(),
               static_cast<unsigned long long>(frames), double(frames) / kMusicRate, kMusicRate,
               kMusicChannels);
  return 0;
}
