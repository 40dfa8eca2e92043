// tavrin-render: plays an HSC song, or one of the reader's built-in songs,
// into a WAV file through the reader's player.
//
//   tavrin-render (SONG.hsc | --song N) [--seconds S] [--solo|--mute LIST] -o OUT.wav
//
// Without --seconds it renders one pass of the song, up to where it wraps.
// --solo and --mute play some of its channels alone or leave them out, to
// hear and measure one part of the mix.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "kit.h"
#include "program.h"
#include "quote.h"
#include "song_bytes.h"
#include "song_layout.h"
#include "song_render.h"
#include "songs.h"

namespace {

constexpr const char *kProgram = "tavrin-render";
constexpr const char *kSynopsis = "tavrin-render (SONG.hsc | --song N) [--seconds S] [--solo|--mute LIST] -o OUT.wav";

constexpr const char *kHelpHead =
    "Usage: tavrin-render (SONG.hsc | --song N) [--seconds S] [--solo|--mute LIST] -o OUT.wav\n"
    "\n"
    "Plays an HSC-Tracker song, or one of the reader's five built-in songs,\n"
    "through the reader's own player into a 16-bit stereo WAV file at 44.1 kHz.\n"
    "Without --seconds it renders one pass of the song, up to where it wraps.\n"
    "\n";
constexpr const char *kHelpTail =
    "\n"
    "Exit status: 0 written, 1 the song cannot be played or the file written,\n"
    "64 wrong command line.\n";

int UsageError(const std::string &line) { return ::UsageError(kProgram, kSynopsis, line); }

int Refuse(const std::string &reason) {
  std::fprintf(stderr, "%s: %s\n", kProgram, reason.c_str());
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
  std::optional<std::string> file, out;
  std::optional<int> number;
  std::optional<std::uint64_t> frames;
  std::optional<ChannelSet> muted;
  std::string twice;  // the second of --solo and --mute, named once the line is read
  const auto channels = [&muted, &twice](const char *name, bool solo) {
    return [&muted, &twice, name, solo](const char *value) {
      if (muted) {
        twice = name;
        return std::string();
      }
      std::string why;
      const auto set = ParseChannels(value, &why);
      if (!set) return why;
      muted = solo ? kAllChannels & ~*set : *set;
      return std::string();
    };
  };
  const std::vector<OptionRow> rows = {
      {"song", 0, "N", "the built-in song N, 0 to 4",
        [&number](const char *value) {
          number = WholeNumberIn(value, 0, kSongCount - 1);
          return number ? std::string() : std::string("a number from 0 to 4");
        }},
       {"seconds", 0, "S",
        "render S seconds (one frame to 24347.886: 6 h 45 min,\n"
        "                      what a WAV file's 32-bit sizes hold)",
        [&frames](const char *value) {
          std::string why;
          frames = FramesForSeconds(value, &why);
          return frames ? std::string() : why;
        }},
       {"solo", 0, "LIST", "play only these channels (0 to 8, separated by commas)", channels("--solo", true)},
       {"mute", 0, "LIST", "leave these channels out; the others play as in the song", channels("--mute", false)},
       {"output", 'o', "FILE", "the WAV file to write", [&out](const char *value) {
          out = value;
          return std::string();
        }}};
  const ParsedCommandLine command = ParseOptions({argv, argv + argc}, kProgram, kSynopsis,
                                                 kHelpHead + OptionHelpLines(rows) + kHelpTail, rows);
  if (command.exit_code) return *command.exit_code;
  if (!twice.empty()) return UsageError("either --solo or --mute, once: " + twice + " again");
  const std::vector<std::string> &operands = command.operands;
  if (operands.size() > 1) return UsageError("extra operand " + Quoted(operands[1]));
  if (operands.size() == 1) file = operands[0];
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
    std::string why;
    auto bytes = ReadSongFile(*file, &why);
    if (!bytes) return Refuse(Quoted(*file, Quoting::kWhenNeeded) + ": " + why);
    // The same check as the kit's, on the file as it is.
    if (!SongCanPlay(bytes->data(), bytes->size(), &why)) return Refuse(Quoted(*file, Quoting::kWhenNeeded) + ": the song cannot be played: " + why);
    loaded = std::move(*bytes);
    // The kit sizes a song by the patterns it names, which the check has
    // found in the file; the zeros only keep that look inside the buffer.
    loaded.resize(kMaxSongBytes, 0);
    song = loaded.data();
  }

  if (muted) {
    // The size the kit would load the song with, so the copy plays as far.
    loaded = WithoutChannels(song, SongSize(song), *muted);
    song = loaded.data();
  }
  if (!frames) frames = FramesForTicks(PassTicks(song));
  if (*frames == 0) return Refuse("the song does not load");
  std::string why;
  if (!WriteWav(song, *frames, *out, &why)) return Refuse("cannot write " + why);
  std::fprintf(stderr, "%s: %llu frames, %.3f s at %d Hz, %d channels\n", Quoted(*out, Quoting::kWhenNeeded).c_str(),
               static_cast<unsigned long long>(*frames), double(*frames) / kMusicRate, kMusicRate, kMusicChannels);
  return 0;
}
