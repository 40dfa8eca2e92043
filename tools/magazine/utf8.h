// UTF-8 decoding for the magazine tools (EncodeUtf8 is in cp437.h).
#pragma once

#include <string>
#include <string_view>

#include "cp437.h"

// One decoded character; a malformed byte gives valid false and length 1.
struct Utf8Char {
  char32_t character = 0;
  int length = 1;
  bool valid = false;
};

// Decodes the character at s[i] strictly: no overlong forms, no surrogates,
// nothing above U+10FFFF.
inline Utf8Char DecodeUtf8(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return {b0, 1, true};
  int length = 0;
  char32_t c = 0;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, c = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, c = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  if (i + length > s.size()) return {};
  for (int k = 1; k < length; ++k) {
    const unsigned char b = byte(i + k);
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return {};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, length, true};
}
