// A song held in memory, served in place to AdPlug's loader. Only the kit and
// the programs that drive AdPlug themselves (the render tool's pass counter,
// the song tests, the emulator measurements) need this: the rest of the reader
// never sees an AdPlug type.
#pragma once

#include <adplug/fprovide.h>
#include <adplug/hsc.h>
#include <adplug/player.h>
#include <binstr.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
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

// AdPlug's HSC player leaves part of its channel state to whatever its memory
// held (a key-off on a channel that has not played yet writes that channel's
// frequency bits). The kit's player lives in static storage, zeroed before the
// constructor runs; a player made elsewhere starts from zeroed memory through
// this, or what it plays would hold whatever the stack or the heap held.
class ZeroedHscPlayer {
 public:
  explicit ZeroedHscPlayer(Copl *chip)
      : storage_(new unsigned char[sizeof(ChscPlayer)]()), player_(new (storage_.get()) ChscPlayer(chip)) {}
  ~ZeroedHscPlayer() { player_->~ChscPlayer(); }
  ZeroedHscPlayer(const ZeroedHscPlayer &) = delete;
  ZeroedHscPlayer &operator=(const ZeroedHscPlayer &) = delete;
  ChscPlayer &operator*() { return *player_; }
  ChscPlayer *operator->() { return player_; }

 private:
  std::unique_ptr<unsigned char[]> storage_;
  ChscPlayer *player_;
};
