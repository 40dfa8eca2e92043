// tavrin-render: plays an HSC song, or one of the reader's built-in songs,
// into a WAV file through the reader's player.
//
//   tavrin-render (SONG.hsc | --song N) [--seconds S] -o OUT.wav
//
// Without --seconds it renders one pass of the song, up to where it wraps.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "kit.h"
#include "song_bytes.h"
#include "song_layout.h"
#include "song_render.h"
#include "songs.h"

namespace {

int Usage(const std::string &reason = "") {
  if (!reason.empty()) std::fprintf(stderr, "tavrin-render: %s\n", reason.c_str());
  std::fputs("usage: tavrin-render (SONG.hsc | --song N) [--seconds S] -o OUT.wav\n", stderr);
  return 2;
}

int Refuse(const std::string &reason) {
  std::fprintf(stderr, "tavrin-render: %s\n", reason.c_str());
  return 1;
}

// A song file's bytes: a regular file (a FIFO or a device could block or
// never end), read no further than one byte past the largest song, which is
// enough for the check to refuse it as too long.
std::optional<std::vector<std::uint8_t>> ReadSongFile(const std::string &path, std::string *why) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *why = "not a regular file";
    close(fd);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(kMaxSongBytes + 1);
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::strerror(errno);
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  return bytes;
}

}  // namespace

int main(int argc, char **argv) {
  std::optional<std::string> file, out, seconds_text;
  std::optional<int> number;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool option = arg == "--song" || arg == "--seconds" || arg == "-o";
    if (option && i + 1 >= argc) return Usage(arg + " needs a value");
    if (arg == "--song") {
      const std::string value = argv[++i];
      char *end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || n < 0 || n >= kSongCount)
        return Usage("--song " + value + ": the songs are numbered 0-" + std::to_string(kSongCount - 1));
      number = static_cast<int>(n);
    } else if (arg == "--seconds") {
      seconds_text = argv[++i];
    } else if (arg == "-o") {
      out = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else if (arg.empty() || file) {
      return Usage(arg.empty() ? "an empty song file name" : "one song at a time");
    } else {
      file = arg;
    }
  }
  if (!out) return Usage("-o OUT.wav is missing");
  if (file.has_value() == number.has_value()) return Usage("name one song: a file or --song N");
  std::optional<std::uint64_t> frames;
  if (seconds_text) {
    std::string why;
    frames = FramesForSeconds(*seconds_text, &why);
    if (!frames) return Usage(why);
  }

  std::vector<std::uint8_t> loaded;
  const std::uint8_t *song = nullptr;
  if (number) {
    const SongEntry entry = SongTableEntry(*number);
    if (entry.size < kMinSongBytes) return Refuse("song " + std::to_string(*number) + " is not built into this reader");
    song = entry.bytes;  // played in place, as the reader plays it
  } else {
    std::string why;
    auto bytes = ReadSongFile(*file, &why);
    if (!bytes) return Refuse(*file + ": " + why);
    // The same check as the kit's, on the file as it is.
    if (!SongCanPlay(bytes->data(), bytes->size(), &why)) return Refuse(*file + ": the song cannot be played: " + why);
    loaded = std::move(*bytes);
    // The kit sizes a song by the patterns it names, which the check has
    // found in the file; the zeros only keep that look inside the buffer.
    loaded.resize(kMaxSongBytes, 0);
    song = loaded.data();
  }

  if (!frames) frames = FramesForTicks(PassTicks(song));
  if (*frames == 0) return Refuse("the song does not load");
  std::string why;
  if (!WriteWav(song, *frames, *out, &why)) return Refuse(why);
  std::fprintf(stderr, "%s: %llu frames, %.3f s at %d Hz, %d channels\n", out->c_str(),
               static_cast<unsigned long long>(*frames), double(*frames) / kMusicRate, kMusicRate, kMusicChannels);
  return 0;
}
