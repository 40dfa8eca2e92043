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
#include <string>
#include <string_view>

using Line = std::string;  // 0 to 255 single-byte characters

constexpr std::size_t kMaxLineLength = 255;
constexpr int kCtrlZ = 26;

// A Source has int Peek() (the next byte 0..255, or -1 at the end of the
// data) and void Skip() (moves past it).
template <class Source>
bool AtTextEnd(Source &source) {
  int c = source.Peek();
  return c < 0 || c == kCtrlZ;
}

// Reads one line. When full_length is given it receives the number of
// characters the line really had, before the cut at 255.
template <class Source>
Line ReadTextLine(Source &source, std::size_t *full_length = nullptr) {
  Line line;
  std::size_t length = 0;
  for (int c; (c = source.Peek()) >= 0 && c != kCtrlZ && c != '\r'; source.Skip()) {
    if (length++ < kMaxLineLength) line.push_back(static_cast<char>(c));
  }
  if (source.Peek() == '\r') {
    source.Skip();
    if (source.Peek() == '\n') source.Skip();
  }
  if (full_length) *full_length = length;
  return line;
}

// A Source over bytes held in memory.
struct MemorySource {
  std::string_view bytes;
  std::size_t position = 0;
  int Peek() const {
    return position < bytes.size() ? static_cast<unsigned char>(bytes[position]) : -1;
  }
  void Skip() { ++position; }
};
