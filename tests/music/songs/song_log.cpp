#include "song_log.h"

#include <adplug/hsc.h>
#include <adplug/opl.h>

#include <cstdio>
#include <memory>
#include <new>

#include "song_stream.h"
#include "songs.h"

namespace {

class LoggingChip final : public Copl {
 public:
  explicit LoggingChip(std::string &log) : log_(log) {}
  void write(int reg, int val) override {
    char text[16];
    std::snprintf(text, sizeof text, " %02x<-%02x", reg, val);
    log_ += text;
  }
  void setchip(int n) override {
    Copl::setchip(n);
    log_ += " chip" + std::to_string(n);
  }
  void init() override { log_ += " init"; }

 private:
  std::string &log_;
};

std::string Rate(float refresh) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(refresh));
  return text;
}

}  // namespace

std::string SongLog(const std::uint8_t *song, std::size_t size, int ticks) {
  std::string log = "load";
  LoggingChip chip(log);
  ZeroedHscPlayer player(&chip);
  if (!LoadSong(*player, song, size)) return "the loader refuses the song\n";
  log += "\n";
  bool wrapped = false;
  for (int tick = 0; tick < ticks; ++tick) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", tick);
    log += number;
    const std::size_t writes = log.size();
    const bool playing = player->update();
    const float refresh = player->getrefresh();
    // The rate goes before the writes the update made.
    std::string head = " " + Rate(refresh);
    if (!playing && !wrapped) head += " wrap";
    wrapped = wrapped || !playing;
    log.insert(writes, head);
    log += "\n";
  }
  return log;
}

std::string BuiltInSongLog(int number) {
  const SongEntry entry = SongTableEntry(number);
  return "# song " + std::to_string(number) + " (" + std::to_string(entry.size) +
         " bytes), its first minute; written by: cmake --build build --target song-logs\n" +
         SongLog(entry.bytes, entry.size, 1092);
}
