// A song held in memory, served in place to AdPlug's loader. Only the kit and
// the programs that drive AdPlug themselves (the render tool's pass counter,
// the song tests, the emulator measurements) need this: the rest of the reader
// never sees an AdPlug type.
#pragma once

#include <adplug/fprovide.h>
#include <adplug/player.h>
#include <binstr.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Serves one song's bytes, in place, to AdPlug's loader under any name. The
// one stream lives inside the provider, so serving allocates nothing.
class SongMemoryProvider : public CFileProvider {
 public:
  SongMemoryProvider(const std::uint8_t *bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  binistream *open(std::string name) const override;
  void close(binistream *stream) const override;

 private:
  const std::uint8_t *bytes_;
  std::size_t size_;
  mutable std::optional<binisstream> stream_;
};

// Loads the size bytes at song into player, which takes them into its own
// tables and sets its chip up; false when the loader refuses them.
bool LoadSong(CPlayer &player, const std::uint8_t *song, std::size_t size);
