// tavrin-render: plays an HSC song, or one of the reader's built-in songs,
// into a WAV file through the reader's player.
//
//   tavrin-render (SONG.hsc | --song N) [--seconds S] -o OUT.wav
//
// Without --seconds it renders one pass of the song, up to where it wraps.
#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "kit.h"
#include "program.h"
#include "song_render.h"
#include "song_layout.h"
#include "songs.h"

namespace {

constexpr const char *kProgram = "tavrin-render";
constexpr const char *kSynopsis = "tavrin-render (SONG.hsc | --song N) [--seconds S] -o OUT.wav";

constexpr const char *kHelp =
    "Usage: tavrin-render (SONG.hsc | --song N) [--seconds S] -o OUT.wav\n"
    "\n"
    "Plays an HSC-Tracker song, or one of the reader's five built-in songs,\n"
    "through the reader's own player into a 16-bit stereo WAV file at 44.1 kHz.\n"
    "Without --seconds it renders one pass of the song, up to where it wraps.\n"
    "\n"
    "      --song=N        the built-in song N, 0 to 4\n"
    "      --seconds=S     render S seconds (above 0, at most 86400)\n"
    "  -o, --output=FILE   the WAV file to write\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and the licence and exit\n"
    "\n"
    "Exit status: 0 written, 1 the song cannot be played or the file written,\n"
    "64 wrong command line.\n";

int UsageError(const std::string &line) {
  std::fprintf(stderr, "%s: %s\n%s", kProgram, line.c_str(), UsageHint(kProgram, kSynopsis).c_str());
  return kUsageExit;
}

}  // namespace

int main(int argc, char **argv) {
  argv[0] = const_cast<char *>(kProgram);  // getopt's own messages name argv[0]: the name, not the path
  enum { kSong = 256, kSeconds };
  const option long_options[] = {{"song", required_argument, nullptr, kSong},
                                 {"seconds", required_argument, nullptr, kSeconds},
                                 {"output", required_argument, nullptr, 'o'},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, 'V'},
                                 {nullptr, 0, nullptr, 0}};
  std::optional<std::string> file, out;
  std::optional<int> number;
  std::optional<double> seconds;
  for (int c; (c = getopt_long(argc, argv, "o:hV", long_options, nullptr)) != -1;) {
    const char *end = optarg ? optarg + std::strlen(optarg) : nullptr;
    switch (c) {
      case kSong: {
        int n = -1;
        const auto parsed = std::from_chars(optarg, end, n);
        if (parsed.ec != std::errc() || parsed.ptr != end || *optarg == '\0' || n < 0 || n >= kSongCount)
          return UsageError("invalid value '" + std::string(optarg) + "' for --song: a number from 0 to 4");
        number = n;
        break;
      }
      case kSeconds: {
        char *stop = nullptr;
        const double s = std::strtod(optarg, &stop);
        if (stop == optarg || *stop != '\0' || !(s > 0) || s > 24 * 3600)
          return UsageError("invalid value '" + std::string(optarg) +
                            "' for --seconds: a number of seconds above 0, at most 86400");
        seconds = s;
        break;
      }
      case 'o': out = optarg; break;
      case 'h':
        std::fputs(kHelp, stdout);
        return 0;
      case 'V':
        std::fputs(VersionText(kProgram).c_str(), stdout);
        return 0;
      default:
        std::fputs(UsageHint(kProgram, kSynopsis).c_str(), stderr);
        return kUsageExit;
    }
  }
  if (argc - optind > 1) return UsageError("extra operand '" + std::string(argv[optind + 1]) + "'");
  if (argc - optind == 1) file = argv[optind];
  if (file && number) return UsageError("either SONG.hsc or --song N, not both");
  if (!file && !number) return UsageError("no song: SONG.hsc or --song N");
  if (!out) return UsageError("no output file: -o OUT.wav");

  std::vector<std::uint8_t> loaded;
  const std::uint8_t *song = nullptr;
  if (number) {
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
  std::ofstream file_out(*out, std::ios::binary);
  if (!file_out.write(wav.data(), static_cast<std::streamsize>(wav.size())).flush()) {
    std::fprintf(stderr, "%s: cannot write %s\n", kProgram, out->c_str());
    return 1;
  }
  std::fprintf(stderr, "%s: %llu frames, %.3f s at %d Hz, %d channels\n", out->c_str(),
               static_cast<unsigned long long>(frames), double(frames) / kMusicRate, kMusicRate,
               kMusicChannels);
  return 0;
}
