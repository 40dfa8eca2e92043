// What every program says about itself: a word the user typed, quoted for
// a message.
#include "program.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// A word the user typed, quoted for a message.
TEST(Quoted, WritesEveryByteThatCouldActOnTheTerminalAsItsCode) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "''"},
      {"plain words", "'plain words'"},
      {"\x1b[2J", "'\\x1B[2J'"},
      {"line\nbreak\r", "'line\\x0Abreak\\x0D'"},
      {"del\x7f", "'del\\x7F'"},
      {"back\\slash", "'back\\\\slash'"},
      {"\xc2\x9b" "1m", "'\\xC2\\x9B1m'"},                   // U+009B, a CSI to a terminal
      {"\x9b" "1m", "'\\x9B1m'"},                            // a lone C1 byte
      {"caf\xc3\xa9 \xe2\x96\x91 \xf0\x9f\x8e\xb5", "'caf\xc3\xa9 \xe2\x96\x91 \xf0\x9f\x8e\xb5'"},  // UTF-8 stays
      {"\xc3", "'\\xC3'"},                                   // cut short
      {"\xc0\xaf", "'\\xC0\\xAF'"},                         // overlong
      {"\xed\xa0\x80", "'\\xED\\xA0\\x80'"},               // a surrogate
  };
  for (const auto &[word, quoted] : cases) EXPECT_EQ(Quoted(word), quoted) << testing::PrintToString(word);
}

}  // namespace
