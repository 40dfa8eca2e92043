// Names and values from outside, as the messages write them: a shell word
// that reads back as the name, with nothing the terminal would act on.
#include "quote.h"

#include <gtest/gtest.h>

#include <string>

#include "utf8.h"

namespace {

struct QuoteCase {
  std::string text;
  std::string always, when_needed, escapes_only;
};

const QuoteCase kCases[] = {
    {"tavrin.dat", "'tavrin.dat'", "tavrin.dat", "tavrin.dat"},
    {"", "''", "''", ""},
    {"two words", "'two words'", "'two words'", "two words"},
    {"$$$$$$$$.$$$", "'$$$$$$$$.$$$'", "'$$$$$$$$.$$$'", "$$$$$$$$.$$$"},
    {"it's", "'it'\\''s'", "'it'\\''s'", "it's"},
    {"Gr\xc3\xbc\xc3\x9f dich", "'Gr\xc3\xbc\xc3\x9f dich'", "'Gr\xc3\xbc\xc3\x9f dich'", "Gr\xc3\xbc\xc3\x9f dich"},
    {"caf\xc3\xa9.dat", "'caf\xc3\xa9.dat'", "caf\xc3\xa9.dat", "caf\xc3\xa9.dat"},
    // The title of an xterm window, and a cleared screen.
    {"\x1b]0;pwned\x07", "''$'\\033'']0;pwned'$'\\a'", "''$'\\033'']0;pwned'$'\\a'", "\\x1B]0;pwned\\x07"},
    {"a\x1b[2Jb", "'a'$'\\033''[2Jb'", "'a'$'\\033''[2Jb'", "a\\x1B[2Jb"},
    {"a\rb\nc\td", "'a'$'\\r''b'$'\\n''c'$'\\t''d'", "'a'$'\\r''b'$'\\n''c'$'\\t''d'", "a\\x0Db\\x0Ac\\x09d"},
    {"\x7f", "''$'\\177'", "''$'\\177'", "\\x7F"},
    // The C1 CSI as UTF-8, and alone as a byte (the CSI of an 8-bit terminal).
    {"x\xc2\x9b" "31m", "'x'$'\\302\\233''31m'", "'x'$'\\302\\233''31m'", "x\\xC2\\x9B31m"},
    {"x\x9b" "31m", "'x'$'\\233''31m'", "'x'$'\\233''31m'", "x\\x9B31m"},
    // Invalid UTF-8: a cut-short sequence, an overlong slash, a surrogate, past U+10FFFF.
    {"\xe2\x82", "''$'\\342\\202'", "''$'\\342\\202'", "\\xE2\\x82"},
    {"\xc0\xaf", "''$'\\300\\257'", "''$'\\300\\257'", "\\xC0\\xAF"},
    {"\xed\xa0\x80", "''$'\\355\\240\\200'", "''$'\\355\\240\\200'", "\\xED\\xA0\\x80"},
    {"\xf4\x90\x80\x80", "''$'\\364\\220\\200\\200'", "''$'\\364\\220\\200\\200'", "\\xF4\\x90\\x80\\x80"},
    // A four-byte character is printable.
    {"\xf0\x9f\x8e\xb5", "'\xf0\x9f\x8e\xb5'", "\xf0\x9f\x8e\xb5", "\xf0\x9f\x8e\xb5"},
};

TEST(Quoted, EachStyleOnPlainAndHostileText) {
  for (const QuoteCase &c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(Quoted(c.text), c.always);
    EXPECT_EQ(Quoted(c.text, Quoting::kWhenNeeded), c.when_needed);
    EXPECT_EQ(Quoted(c.text, Quoting::kEscapesOnly), c.escapes_only);
  }
}

// Whether text is valid UTF-8 holding no control of either set: what a
// terminal shows and never acts on.
bool Inert(const std::string &text) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = DecodeUtf8(text, i);
    if (!c.valid || c.character < 0x20 || (c.character >= 0x7F && c.character <= 0x9F)) return false;
    i += static_cast<std::size_t>(c.length);
  }
  return true;
}

// Every byte value, alone and after each lead byte.
TEST(Quoted, NoByteValueSurvivesAsAControl) {
  for (int lead = 0; lead < 256; ++lead) {
    for (int next = 0; next < 256; ++next) {
      const std::string text{static_cast<char>(lead), static_cast<char>(next)};
      for (Quoting quoting : {Quoting::kAlways, Quoting::kWhenNeeded, Quoting::kEscapesOnly})
        ASSERT_TRUE(Inert(Quoted(text, quoting))) << lead << " " << next << ": " << Quoted(text, quoting);
    }
  }
}

}  // namespace
