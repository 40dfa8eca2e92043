#include "song_stream.h"

binistream *SongMemoryProvider::open(std::string) const {
  // The loader only reads; the stream's pointer is not const for writers' sake.
  stream_.emplace(const_cast<std::uint8_t *>(bytes_), size_);
  stream_->setFlag(binio::BigEndian, false);
  stream_->setFlag(binio::FloatIEEE);
  return &*stream_;
}

void SongMemoryProvider::close(binistream *stream) const {
  if (stream && stream_ && stream == &*stream_) stream_.reset();
}

bool LoadSong(CPlayer &player, const std::uint8_t *song, std::size_t size) {
  SongMemoryProvider provider(song, size);
  // The loaders pick by the name's extension.
  return player.load("song.hsc", provider);
}
