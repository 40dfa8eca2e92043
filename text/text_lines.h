// The rules by which a text is cut into lines, over any source of bytes. The
// reader's files, the magazine checker and the tests all cut lines here, so a
// line looks the same whether it is copied, counted, shown or checked.
//
// A line ends at CR; an LF right after that CR belongs to the line end, an LF
// anywhere else is a character. Ctrl-Z ends the text. At most 255 characters
// of a line are taken and the rest of the line is skipped. Past the end of the
// text every read gives an empty line.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

using Line = std::string;  // 0 to 255 single-byte characters

constexpr std::size_t kMaxLineLength = 255;
constexpr int kCtrlZ = 26;

// A Source has std::string_view Available() (the bytes it holds from the
// read position on, fetching more when none are left; empty at the end of
// the data) and void Advance(n) (moves past n of them). Lines are cut a
// block at a time, so a long text costs a search per block, not a call per
// byte.

// Where a line's characters stop within a block: at its first CR or Ctrl-Z,
// or at the block's end.
inline std::size_t LineStop(std::string_view block) {
  const void *cr = std::memchr(block.data(), '\r', block.size());
  const std::size_t n = cr ? static_cast<std::size_t>(static_cast<const char *>(cr) - block.data()) : block.size();
  const void *ctrl_z = std::memchr(block.data(), kCtrlZ, n);
  return ctrl_z ? static_cast<std::size_t>(static_cast<const char *>(ctrl_z) - block.data()) : n;
}

template <class Source>
bool AtTextEnd(Source &source) {
  const std::string_view rest = source.Available();
  return rest.empty() || rest[0] == kCtrlZ;
}

// Moves past one line: its characters, handed to take a block at a time,
// then its line end. The number of characters the line had.
template <class Source, class Take>
std::size_t PassTextLine(Source &source, Take take) {
  std::size_t length = 0;
  for (std::string_view block; !(block = source.Available()).empty();) {
    const std::size_t stop = LineStop(block);
    take(block.substr(0, stop));
    length += stop;
    source.Advance(stop);
    if (stop < block.size()) break;  // at a CR or a Ctrl-Z
  }
  if (std::string_view rest = source.Available(); !rest.empty() && rest[0] == '\r') {
    source.Advance(1);
    rest = source.Available();
    if (!rest.empty() && rest[0] == '\n') source.Advance(1);
  }
  return length;
}

// Reads one line. When full_length is given it receives the number of
// characters the line really had, before the cut at 255.
template <class Source>
Line ReadTextLine(Source &source, std::size_t *full_length = nullptr) {
  Line line;
  const std::size_t length = PassTextLine(source, [&line](std::string_view part) {
    if (line.size() < kMaxLineLength) line.append(part.substr(0, kMaxLineLength - line.size()));
  });
  if (full_length) *full_length = length;
  return line;
}

// Moves past one line without keeping it.
template <class Source>
void SkipTextLine(Source &source) {
  PassTextLine(source, [](std::string_view) {});
}

// A Source over bytes held in memory.
struct MemorySource {
  std::string_view bytes;
  std::size_t position = 0;
  std::string_view Available() const { return bytes.substr(position < bytes.size() ? position : bytes.size()); }
  void Advance(std::size_t n) { position += n; }
  int Peek() const {
    return position < bytes.size() ? static_cast<unsigned char>(bytes[position]) : -1;
  }
  void Skip() { ++position; }
};
