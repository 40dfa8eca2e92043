// The one UTF-8 decoder: the terminal's keys, the window's text input and
// the magazine tools all read UTF-8 through it (EncodeUtf8 is in cp437.h).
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

// How many bytes a character that starts with this byte takes: 1 to 4, or 0
// for a byte no well-formed character starts with (a continuation byte,
// 0xC0, 0xC1 and 0xF5-0xFF, which could only start overlong or out-of-range
// forms).
constexpr int Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes the character at s[i] strictly: no overlong forms, no surrogates,
// nothing above U+10FFFF.
inline Utf8Char DecodeUtf8(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return {b0, 1, true};
  const int length = Utf8Length(b0);
  if (length == 0) return {};
  char32_t c = b0 & (0x7F >> length);
  // The bounds of the second byte: the rest would be overlong (after 0xE0 or
  // 0xF0), a surrogate (after 0xED) or above U+10FFFF (after 0xF4).
  unsigned char low = 0x80, high = 0xBF;
  if (b0 == 0xE0) low = 0xA0;
  if (b0 == 0xED) high = 0x9F;
  if (b0 == 0xF0) low = 0x90;
  if (b0 == 0xF4) high = 0x8F;
  if (i + static_cast<std::size_t>(length) > s.size()) return {};
  for (int k = 1; k < length; ++k) {
    const unsigned char b = byte(i + k);
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return {};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, length, true};
}
