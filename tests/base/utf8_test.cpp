/*
 * Checks DecodeUtf8 and Utf8Length against one table of well-formed and malformed sequences, most
 * of them at the edges of what UTF-8 allows. The first test decodes every row, the second reuses
 * the valid rows for the lead byte alone, and the third decodes from the middle of a text.
 */
#include "utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Form {
  const char *name;
  std::string bytes;
  bool valid;
  char32_t character;  // when valid
  int length;          // bytes taken: the character's, or 1 for a malformed byte
};

// The NUL row gives its length because a plain literal would end at the zero byte. In the last row
// the literal is split before A, which would otherwise be read as a further hex digit of the
// escape.
const Form kForms[] = {
    {"ASCII", "A", true, U'A', 1},
    {"NUL", std::string(1, '\0'), true, 0, 1},
    {"two bytes, lowest", "\xc2\x80", true, 0x80, 2},
    {"two bytes, highest", "\xdf\xbf", true, 0x7FF, 2},
    {"three bytes, lowest", "\xe0\xa0\x80", true, 0x800, 3},
    {"three bytes, below the surrogates", "\xed\x9f\xbf", true, 0xD7FF, 3},
    {"three bytes, above the surrogates", "\xee\x80\x80", true, 0xE000, 3},
    {"three bytes, highest", "\xef\xbf\xbf", true, 0xFFFF, 3},
    {"four bytes, lowest", "\xf0\x90\x80\x80", true, 0x10000, 4},
    {"four bytes, highest", "\xf4\x8f\xbf\xbf", true, 0x10FFFF, 4},
    {"overlong two bytes (C0)", "\xc0\x80", false, 0, 1},
    {"overlong two bytes (C1)", "\xc1\xbf", false, 0, 1},
    {"overlong three bytes", "\xe0\x9f\xbf", false, 0, 1},
    {"overlong four bytes", "\xf0\x8f\xbf\xbf", false, 0, 1},
    {"first surrogate", "\xed\xa0\x80", false, 0, 1},
    {"last surrogate", "\xed\xbf\xbf", false, 0, 1},
    {"above U+10FFFF", "\xf4\x90\x80\x80", false, 0, 1},
    {"lead byte F5", "\xf5\x80\x80\x80", false, 0, 1},
    {"byte FF", "\xff", false, 0, 1},
    {"a continuation byte alone", "\x80", false, 0, 1},
    {"two bytes cut short by the end", "\xc3", false, 0, 1},
    {"three bytes cut short by the end", "\xe2\x82", false, 0, 1},
    {"four bytes cut short by the end", "\xf0\x9f\x98", false, 0, 1},
    {"cut short by an ASCII byte", "\xe2\x82" "A", false, 0, 1},
};

TEST(DecodeUtf8, EveryFormGivesItsCharacterOrOneMalformedByte) {
  for (const Form &f : kForms) {
    const Utf8Char d = DecodeUtf8(f.bytes, 0);
    EXPECT_EQ(d.valid, f.valid) << f.name;
    // A malformed sequence takes 1 byte however long it is, so a caller can go on at the next
    // byte.
    EXPECT_EQ(d.length, f.length) << f.name;
    if (f.valid) EXPECT_EQ(static_cast<unsigned>(d.character), static_cast<unsigned>(f.character)) << f.name;
  }
}

TEST(DecodeUtf8, TheLeadByteSaysHowLongTheCharacterIs) {
  for (const Form &f : kForms) {
    // Malformed rows are left out because some, such as E0 9F BF, start with a proper lead byte.
    if (f.valid) EXPECT_EQ(Utf8Length(static_cast<unsigned char>(f.bytes[0])), f.length) << f.name;
  }
  // Continuation bytes, leads that could only be overlong, and leads past U+10FFFF: none starts a
  // character, so the length is 0.
  for (unsigned lead : {0x80u, 0xBFu, 0xC0u, 0xC1u, 0xF5u, 0xFFu})
    EXPECT_EQ(Utf8Length(static_cast<unsigned char>(lead)), 0) << lead;
}

TEST(DecodeUtf8, ReadsAtAnyPlaceInTheText) {
  const std::string text = "a\xc3\xa9z";
  // C3 gives the bits 3 and A9 gives 0x29: 3 * 64 + 0x29 = 0xE9.
  EXPECT_EQ(static_cast<unsigned>(DecodeUtf8(text, 1).character), 0xE9u);
  EXPECT_EQ(DecodeUtf8(text, 1).length, 2);
  EXPECT_EQ(static_cast<unsigned>(DecodeUtf8(text, 3).character), static_cast<unsigned>('z'));
}

}  // namespace
