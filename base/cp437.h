// Code page 437: the glyph every byte shows on the PC's text screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The Unicode character of a byte's glyph. Byte 0 shows as a blank.
char32_t Cp437ToUnicode(std::uint8_t byte);
// The glyph's UTF-8 encoding (1 to 3 bytes, never a control character).
std::string_view Cp437Utf8(std::uint8_t byte);
// The byte whose glyph is this character, or -1 if code page 437 has none.
// The glyphs of bytes 0x01-0x1F and 0x7F map back to those bytes; whether such
// a byte may stand in a text (13, 10 and 26 may not) is the caller's business.
int UnicodeToCp437(char32_t character);
// The UTF-8 bytes of any character.
std::string EncodeUtf8(char32_t character);
