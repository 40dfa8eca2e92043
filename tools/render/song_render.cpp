#include "song_render.h"

#include <adplug/hsc.h>
#include <adplug/silentopl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "exit_guard.h"
#include "output_file.h"
#include "quote.h"
#include "kit.h"
#include "player.h"
#include "song_bytes.h"
#include "song_layout.h"
#include "song_stream.h"

namespace {

constexpr int kFrameBytes = kMusicChannels * 2;

void Put(std::string &out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

}  // namespace

std::uint64_t PassTicks(const std::uint8_t *song) {
  // A separate player on a silent chip only counts. Static storage starts
  // zeroed, and that matters: the loader fills only part of the pattern table
  // and the player reads the rest as it finds it (song_bytes.cpp).
  static CSilentopl silent;
  static ChscPlayer counter(&silent);
  const std::size_t size = SongSize(song);
  if (!SongCanPlay(song, size, nullptr) || !LoadSong(counter, song, size)) return 0;
  const std::uint64_t limit = static_cast<std::uint64_t>(600 * counter.getrefresh());
  std::uint64_t ticks = 0;
  while (ticks < limit && counter.update()) ++ticks;
  return ticks;
}

std::uint64_t FramesForTicks(std::uint64_t ticks) {
  // The kit's own float step, so the count ends where the next tick starts.
  return static_cast<std::uint64_t>(std::ceil(static_cast<float>(ticks) * (kMusicRate / 18.2f)));
}

std::optional<std::uint64_t> FramesForSeconds(const std::string &text, std::string *why) {
  auto refuse = [&](const std::string &reason) {
    if (why) *why = reason;
    return std::nullopt;
  };
  const char *start = text.c_str();
  char *end = nullptr;
  errno = 0;
  const double seconds = std::strtod(start, &end);
  if (text.empty() || end != start + text.size() || std::isnan(seconds)) return refuse("not a number of seconds");
  const double most = static_cast<double>(kMaxWavFrames) / kMusicRate;
  char limit[96];
  std::snprintf(limit, sizeof limit, "at most %.3f, the 6 h 45 min a WAV file's 32-bit sizes hold",
                std::floor(most * 1000) / 1000);
  const std::string too_short = "shorter than one frame (1/" + std::to_string(kMusicRate) + " s)";
  if (seconds == 0 && errno == ERANGE) return refuse(too_short);  // underflowed
  if (!(seconds > 0)) return refuse("a length must be above 0");
  if (std::isinf(seconds)) return refuse(limit);
  const double frames = std::floor(seconds * kMusicRate + 0.5);
  if (frames < 1) return refuse(too_short);
  if (frames > static_cast<double>(kMaxWavFrames)) return refuse(limit);
  return static_cast<std::uint64_t>(frames);
}

bool RenderSong(const std::uint8_t *song, std::uint64_t frames, const AudioSink &sink) {
  static Player player;
  UsePlayerOutput(OfflineOutput());
  PlayerInit(player);
  PlayerSelectSong(player, song);
  PlayerStart(player);
  std::array<std::int16_t, kRenderChunk * kMusicChannels> chunk;
  bool whole = true;
  for (std::uint64_t done = 0; done < frames && whole;) {
    const int n = static_cast<int>(std::min<std::uint64_t>(kRenderChunk, frames - done));
    KitRender(chunk.data(), n);
    whole = sink(chunk.data(), n);
    done += static_cast<std::uint64_t>(n);
  }
  PlayerDone(player);
  RunExitHooks();
  return whole;
}

std::string WavHeader(std::uint64_t frames) {
  const std::uint32_t data_bytes = static_cast<std::uint32_t>(frames * kFrameBytes);
  std::string out = "RIFF";
  Put(out, 36 + data_bytes, 4);
  out += "WAVEfmt ";
  Put(out, 16, 4);
  Put(out, 1, 2);  // PCM
  Put(out, kMusicChannels, 2);
  Put(out, kMusicRate, 4);
  Put(out, kMusicRate * kFrameBytes, 4);
  Put(out, kFrameBytes, 2);
  Put(out, 16, 2);
  out += "data";
  Put(out, data_bytes, 4);
  return out;
}

bool WriteWav(const std::uint8_t *song, std::uint64_t frames, const std::string &path, std::string *why) {
  if (frames > kMaxWavFrames) {
    if (why) *why = std::to_string(frames) + " frames: a WAV file holds at most " + std::to_string(kMaxWavFrames);
    return false;
  }
  OutputFile file;
  std::string reason;
  if (!file.Open(path, reason)) {
    if (why) *why = Quoted(path) + ": " + reason;
    return false;
  }
  std::FILE *out = file.stream();
  const std::string header = WavHeader(frames);
  bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size();
  // Little-endian whatever the machine, as the format says.
  std::array<unsigned char, kRenderChunk * kFrameBytes> bytes;
  if (ok) {
    ok = RenderSong(song, frames, [&](const std::int16_t *samples, int n) {
      const std::size_t count = static_cast<std::size_t>(n) * kMusicChannels;
      for (std::size_t i = 0; i < count; ++i) {
        const auto sample = static_cast<std::uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<unsigned char>(sample & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(sample >> 8);
      }
      return std::fwrite(bytes.data(), 1, 2 * count, out) == 2 * count;
    });
  }
  if (!ok) reason = std::strerror(errno ? errno : EIO);
  if (ok) ok = file.Commit(reason);
  if (!ok && why) *why = Quoted(path) + ": " + reason;
  return ok;
}

std::optional<ChannelSet> ParseChannels(const std::string &text, std::string *why) {
  ChannelSet set = 0;
  std::size_t at = 0;
  while (true) {
    const std::size_t comma = text.find(',', at);
    const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (item.size() != 1 || item[0] < '0' || item[0] >= '0' + kChannels) {
      if (why) *why = "channel numbers 0 to 8, separated by commas";
      return std::nullopt;
    }
    set |= 1u << (item[0] - '0');
    if (comma == std::string::npos) return set;
    at = comma + 1;
  }
}

std::vector<std::uint8_t> WithoutChannels(const std::uint8_t *song, std::size_t size, ChannelSet muted) {
  std::vector<std::uint8_t> copy(song, song + std::min<std::size_t>(size, kMaxSongBytes));
  copy.resize(kMaxSongBytes, 0);
  const std::size_t patterns =
      size < kPatternOffset ? 0 : std::min<std::size_t>((size - kPatternOffset) / kPatternBytes, kMaxPatterns);
  for (std::size_t p = 0; p < patterns; ++p) {
    for (int row = 0; row < kRows; ++row) {
      for (int channel = 0; channel < kChannels; ++channel) {
        if (!(muted >> channel & 1)) continue;
        std::uint8_t &note = copy[static_cast<std::size_t>(CellOffset(static_cast<int>(p), row, channel))];
        if (note >= 1 && note <= 96) note = 0;  // a key that never goes down
      }
    }
  }
  return copy;
}
