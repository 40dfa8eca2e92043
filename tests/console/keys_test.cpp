/*
 * Checks how KeyDecoder turns a terminal's byte stream into key events, each either a character or
 * a scan code. Most tests are tables run by CheckTable, which feeds the same bytes to fresh
 * decoders in differently sized reads, so the state kept between Feed calls is tested too.
 * Unfinished input is settled by TimeOut, and PendingTimeoutMs tells whether a caller has to wait
 * for that. Replies from the terminal are taken out of the key stream and read through Answers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "frontend.h"
#include "key_decoder.h"

namespace {

using Keys = std::vector<KeyEvent>;

KeyEvent Ch(std::uint8_t c) { return KeyEvent{c, 0}; }
KeyEvent Scan(std::uint8_t s) { return KeyEvent{0, s}; }

struct KeyCase {
  const char *name;
  std::string bytes;
  Keys keys;
};

// Makes raw bytes readable in a failure trace. The loop variable is unsigned, as a signed char
// would make bytes from 0x80 up negative and print them with sign-extended digits.
std::string Printable(const std::string &bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      s += "ESC ";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X ", c);
      s += hex;
    } else {
      s += static_cast<char>(c);
      s += ' ';
    }
  }
  return s;
}

std::string Describe(const Keys &keys) {
  std::string s;
  for (KeyEvent k : keys) s += "{" + std::to_string(k.character) + "," + std::to_string(k.scan) + "} ";
  return s.empty() ? "(none)" : s;
}

Keys FeedWhole(const std::string &bytes) {
  KeyDecoder d;
  Keys keys;
  d.Feed(bytes, keys);
  return keys;
}

// Every case must decode the same whether the bytes come in one read, in any
// two reads, or one byte at a time, and must leave nothing pending.
void CheckTable(const std::vector<KeyCase> &table) {
  for (const KeyCase &c : table) {
    SCOPED_TRACE(std::string(c.name) + ": " + Printable(c.bytes));
    KeyDecoder whole;
    Keys keys;
    whole.Feed(c.bytes, keys);
    EXPECT_EQ(Describe(keys), Describe(c.keys));
    // -1 means nothing is held, so a table case cannot end in a lone Esc or a half sequence; those
    // belong to the timeout tests.
    EXPECT_EQ(whole.PendingTimeoutMs(), -1) << "left something pending";

    // A case of n bytes gives n - 1 cuts, so the cost grows with the square of its length.
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      KeyDecoder d;
      Keys split;
      d.Feed(c.bytes.substr(0, cut), split);
      d.Feed(c.bytes.substr(cut), split);
      EXPECT_EQ(Describe(split), Describe(c.keys)) << "split after byte " << cut;
    }
    KeyDecoder d;
    Keys bytewise;
    for (char b : c.bytes) d.Feed(std::string(1, b), bytewise);
    EXPECT_EQ(Describe(bytewise), Describe(c.keys)) << "byte by byte";
  }
}

// Kept apart from the text that follows it: inside one literal, \x1b before a letter such as a
// would be read as a longer hex escape. As a std::string it also lets + join the pieces.
const std::string E = "\x1b";

// NUL must not become character 0, since GetKey gives 0 to announce that a scan code follows; it
// comes out as scan code 3 instead. DEL and BS both become 8, while CR and LF stay apart.
TEST(KeyDecoder, SingleBytes) {
  CheckTable({
      {"letter", "a", {Ch('a')}},
      {"capital and symbols", "Z~ ", {Ch('Z'), Ch('~'), Ch(' ')}},
      {"Enter is CR", "\r", {Ch(13)}},
      {"Ctrl+Enter is LF", "\n", {Ch(10)}},
      {"Tab", "\t", {Ch(9)}},
      {"Backspace as DEL", "\x7f", {Ch(8)}},
      {"Backspace as BS", "\x08", {Ch(8)}},
      {"Ctrl+Space never a bare 0", std::string(1, '\0'), {Scan(3)}},
      {"Ctrl-C is character 3", "\x03", {Ch(3)}},
      {"Ctrl-A", "\x01", {Ch(1)}},
      {"Ctrl-Z is character 26", "\x1a", {Ch(26)}},
      {"Ctrl-backslash", "\x1c", {Ch(0x1C)}},
  });
}

// The second parameter is 1 plus a bit for each modifier held: Shift 1, Alt 2, Ctrl 4. So 6 is 1 +
// 5, Ctrl and Shift, and [1;6C gives Ctrl+Right, 0x74; 7 is 1 + 6, Ctrl and Alt, and [1;7D gives
// Alt+Left, 0x9B.
TEST(KeyDecoder, XtermNormalMode) {
  // Function key codes are not one run: F10 is 0x44 but F11 is 0x85, and the same break falls in
  // the Shift, Ctrl and Alt codes, so adding a key number to a base works only up to F10. Esc
  // before a letter is Alt plus that key, but Esc before Ctrl-C gives both keys, so the Ctrl-C is
  // not lost.
  CheckTable({
      {"Up", E + "[A", {Scan(0x48)}},
      {"Down", E + "[B", {Scan(0x50)}},
      {"Right", E + "[C", {Scan(0x4D)}},
      {"Left", E + "[D", {Scan(0x4B)}},
      {"Home", E + "[H", {Scan(0x47)}},
      {"End", E + "[F", {Scan(0x4F)}},
      {"Ins", E + "[2~", {Scan(0x52)}},
      {"Del", E + "[3~", {Scan(0x53)}},
      {"PgUp", E + "[5~", {Scan(0x49)}},
      {"PgDn", E + "[6~", {Scan(0x51)}},
      {"F1", E + "OP", {Scan(0x3B)}},
      {"F2", E + "OQ", {Scan(0x3C)}},
      {"F3", E + "OR", {Scan(0x3D)}},
      {"F4", E + "OS", {Scan(0x3E)}},
      {"F5", E + "[15~", {Scan(0x3F)}},
      {"F6", E + "[17~", {Scan(0x40)}},
      {"F7", E + "[18~", {Scan(0x41)}},
      {"F8", E + "[19~", {Scan(0x42)}},
      {"F9", E + "[20~", {Scan(0x43)}},
      {"F10", E + "[21~", {Scan(0x44)}},
      {"F11", E + "[23~", {Scan(0x85)}},
      {"F12", E + "[24~", {Scan(0x86)}},
      {"Shift+F1", E + "[1;2P", {Scan(0x54)}},
      {"Ctrl+F1", E + "[1;5P", {Scan(0x5E)}},
      {"Alt+F1", E + "[1;3P", {Scan(0x68)}},
      {"Shift+F3, CSI 1;2 R form", E + "[1;2R", {Scan(0x56)}},
      {"Alt+F10 gives 113", E + "[21;3~", {Scan(113)}},
      {"Shift+F10", E + "[21;2~", {Scan(0x5D)}},
      {"Ctrl+F10", E + "[21;5~", {Scan(0x67)}},
      {"Shift+F11", E + "[23;2~", {Scan(0x87)}},
      {"Ctrl+F11", E + "[23;5~", {Scan(0x89)}},
      {"Alt+F12", E + "[24;3~", {Scan(0x8C)}},
      {"Ctrl+Up", E + "[1;5A", {Scan(0x8D)}},
      {"Alt+Down", E + "[1;3B", {Scan(0xA0)}},
      {"Shift+Left keeps the plain code", E + "[1;2D", {Scan(0x4B)}},
      {"Ctrl+Right", E + "[1;5C", {Scan(0x74)}},
      {"Ctrl+Home", E + "[1;5H", {Scan(0x77)}},
      {"Ctrl+End", E + "[1;5F", {Scan(0x75)}},
      {"Alt+End", E + "[1;3F", {Scan(0x9F)}},
      {"Ctrl+PgUp", E + "[5;5~", {Scan(0x84)}},
      {"Ctrl+PgDn", E + "[6;5~", {Scan(0x76)}},
      {"Alt+PgUp", E + "[5;3~", {Scan(0x99)}},
      {"Alt+PgDn", E + "[6;3~", {Scan(0xA1)}},
      {"Ctrl+Ins", E + "[2;5~", {Scan(0x92)}},
      {"Alt+Del", E + "[3;3~", {Scan(0xA3)}},
      {"Ctrl wins over Shift", E + "[1;6C", {Scan(0x74)}},
      {"Alt wins over Ctrl", E + "[1;7D", {Scan(0x9B)}},
      {"Alt wins over Shift", E + "[1;4A", {Scan(0x98)}},
      {"Alt wins over all", E + "[1;8F", {Scan(0x9F)}},
      {"Shift+Tab", E + "[Z", {Scan(0x0F)}},
      {"keypad 5 is ignored", E + "[E", {}},
      {"keypad 5 other form", E + "[G", {}},
      {"Alt+x", E + "x", {Scan(0x2D)}},
      {"Alt+X is Alt+x", E + "X", {Scan(0x2D)}},
      {"Alt+q", E + "q", {Scan(0x10)}},
      {"Alt+p", E + "p", {Scan(0x19)}},
      {"Alt+a", E + "a", {Scan(0x1E)}},
      {"Alt+l", E + "l", {Scan(0x26)}},
      {"Alt+z", E + "z", {Scan(0x2C)}},
      {"Alt+m", E + "m", {Scan(0x32)}},
      {"Alt+1", E + "1", {Scan(0x78)}},
      {"Alt+9", E + "9", {Scan(0x80)}},
      {"Alt+0", E + "0", {Scan(0x81)}},
      {"Alt+minus", E + "-", {Scan(0x82)}},
      {"Alt+Backspace", E + "\x7f", {Scan(0x0E)}},
      {"Alt+Enter", E + "\r", {Scan(0x1C)}},
      {"Esc then Ctrl-C in one read", E + "\x03", {Ch(27), Ch(3)}},
      {"keys in a row", E + "[A" + E + "[B" + "q", {Scan(0x48), Scan(0x50), Ch('q')}},
  });
}

// After Esc O one byte names the key, unless digits come first. The keypad bytes q, m and M are
// their character plus 0x40: q is 0x71 and gives 0x31, the digit 1. With parameters the last one
// is the modifier, so both O5P and O1;3S work: 5 means Ctrl and 3 means Alt.
TEST(KeyDecoder, XtermApplicationMode) {
  CheckTable({
      {"Up", E + "OA", {Scan(0x48)}},
      {"Down", E + "OB", {Scan(0x50)}},
      {"Right", E + "OC", {Scan(0x4D)}},
      {"Left", E + "OD", {Scan(0x4B)}},
      {"Home", E + "OH", {Scan(0x47)}},
      {"End", E + "OF", {Scan(0x4F)}},
      {"Ctrl+Up stays CSI", E + "[1;5A", {Scan(0x8D)}},
      {"keypad Enter", E + "OM", {Ch(13)}},
      {"keypad 1", E + "Oq", {Ch('1')}},
      {"keypad minus", E + "Om", {Ch('-')}},
      {"keypad 5", E + "OE", {}},
      {"old xterm Ctrl+F1", E + "O5P", {Scan(0x5E)}},
      {"old xterm Shift+F2", E + "O2Q", {Scan(0x55)}},
      {"SS3 with both parameters", E + "O1;3S", {Scan(0x6B)}},
  });
}

// Here the modifier is in the last byte, not in a parameter: ^ is Ctrl, $ is Shift, @ is both, and
// a lower-case arrow letter means Shift after [ and Ctrl after O. A second Esc in front adds Alt.
TEST(KeyDecoder, Rxvt) {
  // Number 25 already means Shift+F3, so [25^ adds Ctrl to it and gives Ctrl+F3, 0x60. The $ ends
  // a key such as [3$, yet in a mode report such as [?2026;2$y one more byte follows it; the
  // decoder has to tell the two apart at once, since nothing may stay pending after [3$.
  CheckTable({
      {"Home", E + "[7~", {Scan(0x47)}},
      {"End", E + "[8~", {Scan(0x4F)}},
      {"F1", E + "[11~", {Scan(0x3B)}},
      {"F2", E + "[12~", {Scan(0x3C)}},
      {"F3", E + "[13~", {Scan(0x3D)}},
      {"F4", E + "[14~", {Scan(0x3E)}},
      {"Shift+Up", E + "[a", {Scan(0x48)}},
      {"Shift+Right", E + "[c", {Scan(0x4D)}},
      {"Ctrl+Up", E + "Oa", {Scan(0x8D)}},
      {"Ctrl+Down", E + "Ob", {Scan(0x91)}},
      {"Ctrl+Left", E + "Od", {Scan(0x73)}},
      {"Ctrl+PgUp", E + "[5^", {Scan(0x84)}},
      {"Ctrl+Del", E + "[3^", {Scan(0x93)}},
      {"Shift+PgDn", E + "[6$", {Scan(0x51)}},
      {"Shift+Del", E + "[3$", {Scan(0x53)}},
      {"Ctrl+Shift+Home", E + "[7@", {Scan(0x77)}},
      {"Alt+Up", E + E + "[A", {Scan(0x98)}},
      {"Alt+Left", E + E + "[D", {Scan(0x9B)}},
      {"Alt+Home", E + E + "[7~", {Scan(0x97)}},
      {"Alt+F1", E + E + "[11~", {Scan(0x68)}},
      {"Alt+Ctrl+Up", E + E + "Oa", {Scan(0x98)}},
      {"Shift+F3", E + "[25~", {Scan(0x56)}},
      {"Shift+F10", E + "[34~", {Scan(0x5D)}},
      {"Ctrl+F1", E + "[11^", {Scan(0x5E)}},
      {"Ctrl+F12", E + "[24^", {Scan(0x8A)}},
      {"Ctrl+Shift+F3 counts as Ctrl", E + "[25^", {Scan(0x60)}},
      {"Shift+F12", E + "[24$", {Scan(0x88)}},
      {"Alt+Esc then a letter", E + E + "q", {Scan(0x01), Ch('q')}},
  });
}

// Esc [ [ takes one more byte. Were the second [ taken as the end of the sequence, the A of F1
// would come out as a letter; the unknown [[F is swallowed with its letter too.
TEST(KeyDecoder, LinuxConsole) {
  CheckTable({
      {"F1", E + "[[A", {Scan(0x3B)}},
      {"F2", E + "[[B", {Scan(0x3C)}},
      {"F3", E + "[[C", {Scan(0x3D)}},
      {"F4", E + "[[D", {Scan(0x3E)}},
      {"F5", E + "[[E", {Scan(0x3F)}},
      {"F6", E + "[17~", {Scan(0x40)}},
      {"F11", E + "[23~", {Scan(0x85)}},
      {"F12", E + "[24~", {Scan(0x86)}},
      {"Shift+F3", E + "[25~", {Scan(0x56)}},
      {"Shift+F4", E + "[26~", {Scan(0x57)}},
      {"Shift+F5", E + "[28~", {Scan(0x58)}},
      {"Shift+F8", E + "[32~", {Scan(0x5B)}},
      {"Home", E + "[1~", {Scan(0x47)}},
      {"End", E + "[4~", {Scan(0x4F)}},
      {"Ins", E + "[2~", {Scan(0x52)}},
      {"Up", E + "[A", {Scan(0x48)}},
      {"keypad 5", E + "[G", {}},
      {"unknown bracket key", E + "[[F", {}},
      {"Backspace", "\x7f", {Ch(8)}},
      {"Alt+a", E + "a", {Scan(0x1E)}},
      {"F1 then a letter", E + "[[Ax", {Scan(0x3B), Ch('x')}},
  });
}

// A mix of the forms above: F1 by SS3, Home by number, arrows with parameters. KeyDecoder is built
// without being told the terminal, so one set of rules has to serve all these tables.
TEST(KeyDecoder, Tmux) {
  CheckTable({
      {"Up", E + "[A", {Scan(0x48)}},
      {"Home", E + "[1~", {Scan(0x47)}},
      {"End", E + "[4~", {Scan(0x4F)}},
      {"PgUp", E + "[5~", {Scan(0x49)}},
      {"PgDn", E + "[6~", {Scan(0x51)}},
      {"F1", E + "OP", {Scan(0x3B)}},
      {"F5", E + "[15~", {Scan(0x3F)}},
      {"F12", E + "[24~", {Scan(0x86)}},
      {"Ctrl+Right", E + "[1;5C", {Scan(0x74)}},
      {"Alt+Up", E + "[1;3A", {Scan(0x98)}},
      {"Alt+F10", E + "[21;3~", {Scan(0x71)}},
      {"Shift+Tab", E + "[Z", {Scan(0x0F)}},
      {"Backspace", "\x7f", {Ch(8)}},
      {"Ctrl+Space", std::string(1, '\0'), {Scan(3)}},
      {"Alt+x", E + "x", {Scan(0x2D)}},
      {"Enter", "\r", {Ch(13)}},
      {"Shift+F3", E + "[1;2R", {Scan(0x56)}},
      {"Ctrl+F1", E + "[1;5P", {Scan(0x5E)}},
      {"Ins", E + "[2~", {Scan(0x52)}},
      {"Del", E + "[3~", {Scan(0x53)}},
  });
}

// Characters become their code page 437 byte, and those without one give no key. The left arrow
// and the smiling face do have bytes there, 0x1B and 0x01, but passing those on would act as Esc
// and Ctrl-A, so they are dropped too.
TEST(KeyDecoder, Utf8Input) {
  // Overlong forms are refused rather than decoded: 0xC0 0xAF would otherwise give 0x2F, a slash.
  // A letter that cuts a character short is kept as a key of its own.
  CheckTable({
      {"e acute is 0x82", "\xc3\xa9", {Ch(0x82)}},
      {"full block is 219", "\xe2\x96\x88", {Ch(0xDB)}},
      {"sharp s is 0xE1", "\xc3\x9f", {Ch(0xE1)}},
      {"no-break space is 0xFF", "\xc2\xa0", {Ch(0xFF)}},
      {"euro sign has no byte", "\xe2\x82\xac", {}},
      {"emoji has no byte", "\xf0\x9f\x98\x80", {}},
      {"a control byte's glyph does not act as the key", "\xe2\x86\x90\xe2\x98\xba", {}},
      {"between letters", "a\xc3\xa9z", {Ch('a'), Ch(0x82), Ch('z')}},
      {"stray continuation", "\x80" "a", {Ch('a')}},
      {"invalid lead", "\xff" "a", {Ch('a')}},
      {"overlong slash", "\xc0\xaf", {}},
      {"overlong three bytes", "\xe0\x80\xaf", {}},
      {"surrogate", "\xed\xa0\x80", {}},
      {"cut short by a letter", "\xe2\x96" "b", {Ch('b')}},
      {"Alt plus a non-ASCII key has no code", E + "\xc3\xa9", {}},
  });
}

// Sequences that are no key of ours: each must vanish whole between "a" and "b".
TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
  // Dropping whole means following a sequence to its end even when it is longer than the cap, or
  // its tail would come out as typed text. The late cursor report ends in R like F3, but its first
  // parameter is 12 and not 1: compare [1;2R, which is Shift+F3.
  const std::vector<std::pair<const char *, std::string>> sequences = {
      {"device attributes reply", E + "[?1;2c"},
      {"bracketed paste marker", E + "[200~"},
      {"SGR mouse report", E + "[<0;10;5M"},
      {"focus in", E + "[I"},
      {"many parameters", E + "[1;2;3;4;5;6;7;8;9;10x"},
      {"longer than the cap", E + "[" + [] {
         std::string s;
         for (int i = 0; i < 100; ++i) s += "12;";
         return s;
       }() + "A"},
      {"unknown tilde key", E + "[99~"},
      {"mode report with intermediate", E + "[?2026;2$y"},
      {"cursor style reply with space", E + "[2 q"},
      {"unknown SS3", E + "OZ"},
      {"OSC ended by BEL", E + "]11;rgb:0000/0000/0000\x07"},
      {"OSC ended by ST", E + "]0;title\x1b\\"},
      {"OSC with UTF-8", E + "]2;caf\xc3\xa9 \xe2\x96\x88\x07"},
      {"long OSC", E + "]52;c;" + std::string(5000, 'A') + "\x07"},
      {"DCS", E + "P1$r0m\x1b\\"},
      {"APC", E + "_Gi=1;OK\x1b\\"},
      {"PM", E + "^private\x1b\\"},
      {"late cursor report", E + "[12;40R"},
  };
  std::vector<KeyCase> table;
  for (const auto &[name, seq] : sequences) table.push_back({name, "a" + seq + "b", {Ch('a'), Ch('b')}});
  CheckTable(table);
}

// The answers to the question asked at start: taken out of the keys between
// "a" and "b", and read the same however the bytes are split.
TEST(KeyDecoder, TerminalAnswersAreReadAndSwallowed) {
  // An expected value of -1 means no such answer was read, which differs from 0, the reply that
  // the mode is unknown. The last field defaults to -1, so rows that do not concern it leave it
  // out.
  struct Case {
    const char *name;
    std::string bytes;
    bool device_attributes;
    int synchronized_output;
    int alternate_scroll = -1;
  };
  const std::string kLongDa1 = E + "[?64;1;2;6;9;15;16;17;18;21;22;28;29;31;32c";  // longer than the cap
  // The device attributes reply closes the questions: a mode answer that comes after it is still
  // swallowed, but changes nothing. The number before $y is stored as sent, so [?2026;2$y gives 2,
  // while mode 2027, or 2026 without the ?, leaves the fields at -1.
  const Case cases[] = {
      {"nothing answered", "", false, -1},
      {"mode known, set", E + "[?2026;1$y" + E + "[?62;22c", true, 1},
      {"mode known, reset", E + "[?2026;2$y" + E + "[?62;22c", true, 2},
      {"mode unknown", E + "[?2026;0$y" + E + "[?1;2c", true, 0},
      {"mode always off", E + "[?2026;4$y" + E + "[?6c", true, 4},
      {"DA1 only", E + "[?6c", true, -1},
      {"a long DA1", kLongDa1, true, -1},
      {"a mode answer after DA1 is late", E + "[?6c" + E + "[?2026;2$y", true, -1},
      {"another mode's answer", E + "[?2027;2$y" + E + "[?6c", true, -1},
      {"an ANSI mode answer", E + "[2026;2$y" + E + "[?6c", true, -1},
      {"alternate scroll set", E + "[?1007;1$y" + E + "[?6c", true, -1, 1},
      {"both modes reset", E + "[?2026;2$y" + E + "[?1007;2$y" + E + "[?6c", true, 2, 2},
      {"alternate scroll's answer after DA1 is late", E + "[?6c" + E + "[?1007;1$y", true, -1, -1},
  };
  for (const Case &c : cases) {
    for (std::size_t split = 0; split <= c.bytes.size() + 1; ++split) {
      const std::string bytes = "a" + c.bytes + "b";
      SCOPED_TRACE(std::string(c.name) + ", split at " + std::to_string(split) + ": " + Printable(bytes));
      KeyDecoder d;
      Keys keys;
      d.Feed(bytes.substr(0, split), keys);
      d.Feed(bytes.substr(std::min(split, bytes.size())), keys);
      EXPECT_EQ(Describe(keys), Describe({Ch('a'), Ch('b')}));
      EXPECT_EQ(d.Answers().device_attributes, c.device_attributes);
      EXPECT_EQ(d.Answers().synchronized_output, c.synchronized_output);
      EXPECT_EQ(d.Answers().alternate_scroll, c.alternate_scroll);
    }
  }
}

// The palette's colours and the kitty keyboard flags, answered before DA1;
// an answer after it, or one not in the form asked for, counts for nothing.
TEST(KeyDecoder, PaletteAndKeyboardAnswers) {
  struct Case {
    const char *name;
    std::string bytes;
    int entry;          // the palette entry expected to be answered, -1 none
    std::string colour;  // as kept
    // 0 is a real answer, the protocol known with no flags on; -1 is no answer.
    int keyboard_flags;
  };
  const std::string ST = E + "\\";
  // A colour is kept as the text that was sent, not converted, and its fields may differ in
  // length: c/cdcd/ab passes, while the five digits of fffff are refused. An answer that ends in
  // CAN instead of ST or BEL counts for nothing, however complete it looks.
  const Case cases[] = {
      {"entry 0, ended by ST", E + "]4;0;rgb:0000/0000/0000" + ST + E + "[?6c", 0, "rgb:0000/0000/0000", -1},
      {"entry 15, ended by BEL", E + "]4;15;rgb:ff/ff/ff\x07" + E + "[?6c", 15, "rgb:ff/ff/ff", -1},
      {"mixed digit counts", E + "]4;7;rgb:c/cdcd/ab" + ST + E + "[?6c", 7, "rgb:c/cdcd/ab", -1},
      {"entry past 15", E + "]4;16;rgb:ffff/ffff/ffff" + ST + E + "[?6c", -1, "", -1},
      {"not rgb:", E + "]4;1;#ff0000" + ST + E + "[?6c", -1, "", -1},
      {"a field too long", E + "]4;1;rgb:fffff/0/0" + ST + E + "[?6c", -1, "", -1},
      {"a control byte inside", E + "]4;1;rgb:ff\x01/0/0" + ST + E + "[?6c", -1, "", -1},
      {"another OSC", E + "]11;rgb:0000/0000/0000" + ST + E + "[?6c", -1, "", -1},
      {"cancelled by CAN", E + "]4;2;rgb:00/aa/00\x18" + E + "[?6c", -1, "", -1},
      {"after DA1", E + "[?6c" + E + "]4;0;rgb:00/00/00" + ST, -1, "", -1},
      {"keyboard flags 0", E + "[?0u" + E + "[?6c", -1, "", 0},
      {"keyboard flags 31", E + "[?31u" + E + "[?6c", -1, "", 31},
      {"keyboard flags after DA1", E + "[?6c" + E + "[?1u", -1, "", -1},
  };
  for (const Case &c : cases) {
    for (std::size_t split = 0; split <= c.bytes.size() + 1; ++split) {
      const std::string bytes = "a" + c.bytes + "b";
      SCOPED_TRACE(std::string(c.name) + ", split at " + std::to_string(split) + ": " + Printable(bytes));
      KeyDecoder d;
      Keys keys;
      d.Feed(bytes.substr(0, split), keys);
      d.Feed(bytes.substr(std::min(split, bytes.size())), keys);
      EXPECT_EQ(Describe(keys), Describe({Ch('a'), Ch('b')}));
      for (int n = 0; n < 16; ++n)
        EXPECT_EQ(d.Answers().palette[static_cast<std::size_t>(n)], n == c.entry ? c.colour : "") << n;
      EXPECT_EQ(d.Answers().keyboard_flags, c.keyboard_flags);
    }
  }
}

// What a terminal in the kitty keyboard protocol's "disambiguate" mode sends:
// Esc and the Ctrl and Alt chords as CSI code ; modifiers u.
TEST(KeyDecoder, KittyKeyboardProtocol) {
  // The modifier is again 1 plus bits, now with Caps Lock 64 and Num Lock 128: 197 is 1 + 128 + 64
  // + 4, so Ctrl remains once the locks are ignored. Ctrl with a letter or [ gives the low five
  // bits of the code: 99 & 0x1F = 3, 91 & 0x1F = 27. Ctrl+Enter gives 13 here, unlike the LF of
  // the single-byte table.
  CheckTable({
      {"Esc", E + "[27u", {Ch(27)}},
      {"Esc, Esc", E + "[27u" + E + "[27u", {Ch(27), Ch(27)}},
      {"Alt+Esc", E + "[27;3u", {Scan(0x01)}},
      {"Ctrl-C", E + "[99;5u", {Ch(3)}},
      {"Ctrl-Z", E + "[122;5u", {Ch(26)}},
      {"Ctrl+Shift+C", E + "[99;6u", {Ch(3)}},
      {"Ctrl+[", E + "[91;5u", {Ch(27)}},
      {"Ctrl+Space", E + "[32;5u", {Scan(3)}},
      {"Ctrl+1 has no code", E + "[49;5u", {}},
      {"Alt+q", E + "[113;3u", {Scan(0x10)}},
      {"Alt+Shift+Q", E + "[113;4u", {Scan(0x10)}},
      {"Ctrl+Alt+x is Alt+x", E + "[120;7u", {Scan(0x2D)}},
      {"Alt+Enter", E + "[13;3u", {Scan(0x1C)}},
      {"Ctrl+Enter", E + "[13;5u", {Ch(13)}},
      {"Shift+Tab", E + "[9;2u", {Scan(0x0F)}},
      {"Alt+Backspace", E + "[127;3u", {Scan(0x0E)}},
      {"with Num Lock and Caps Lock", E + "[99;197u", {Ch(3)}},
      {"with an alternate key", E + "[99:67;5u", {Ch(3)}},
      {"keypad Up", E + "[57419u", {Scan(0x48)}},
      {"keypad PgDn", E + "[57422u", {Scan(0x51)}},
      {"keypad Ctrl+Home", E + "[57423;5u", {Scan(0x77)}},
      {"keypad Enter", E + "[57414u", {Ch(13)}},
      {"keypad 5 without Num Lock", E + "[57427u", {}},
      {"a key of no use", E + "[57358u", {}},
      {"arrows stay as they were", E + "[A" + E + "[1;5B", {Scan(0x48), Scan(0x91)}},
  });
}

TEST(KeyDecoder, BrokenSequencesGiveWayToWhatFollows) {
  // What breaks a sequence still counts, except CAN, which only cancels: Esc starts a new
  // sequence, and CR and DEL give Enter and Backspace. Inside an OSC, Esc may begin the closing
  // Esc \, so only the [ after it shows that a new sequence has begun.
  CheckTable({
      {"CSI broken by a new sequence", E + "[1;" + E + "[A", {Scan(0x48)}},
      {"CSI broken by Enter", E + "[1\r", {Ch(13)}},
      {"SS3 broken by a letter", E + "O\x7f", {Ch(8)}},
      {"OSC broken by a sequence", E + "]0;t" + E + "[B", {Scan(0x50)}},
      {"OSC cancelled by CAN", E + "]0;t\x18q", {Ch('q')}},
  });
}

TEST(KeyDecoder, LoneEscapeIsHeldUntilTheRestOrTheTimeout) {
  // Held: no key yet, and a wait asked for (without one the input loop would
  // never give the Esc key, or would split every sequence after its Esc).
  KeyDecoder d;
  // One decoder serves the whole test and keys.clear() empties only the list, so each part also
  // relies on the one before having left nothing pending.
  Keys keys;
  d.Feed("\x1b", keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_GT(d.PendingTimeoutMs(), 0);
  // The rest of a sequence within the wait makes it that sequence's key.
  d.Feed("[A", keys);
  EXPECT_EQ(Describe(keys), Describe({Scan(0x48)}));
  EXPECT_EQ(d.PendingTimeoutMs(), -1);

  // Nothing within the wait: the Esc key, and what comes later is a key of
  // its own, not Alt plus it.
  keys.clear();
  d.Feed("\x1b", keys);
  d.TimeOut(keys);
  EXPECT_EQ(d.PendingTimeoutMs(), -1);
  d.Feed("[B", keys);
  EXPECT_EQ(Describe(keys), Describe({Ch(27), Ch('['), Ch('B')}));

  // Two Esc keys apart in time are two Esc keys, not Alt+Esc.
  keys.clear();
  d.Feed("\x1b", keys);
  d.TimeOut(keys);
  d.Feed("\x1b", keys);
  d.TimeOut(keys);
  EXPECT_EQ(Describe(keys), Describe({Ch(27), Ch(27)}));

  // Timing out with nothing pending does nothing.
  keys.clear();
  d.TimeOut(keys);
  EXPECT_TRUE(keys.empty());
}

TEST(KeyDecoder, WhatATimeoutMakesOfUnfinishedInput) {
  // Esc and one byte could be an Alt chord, so on a timeout an introducer alone becomes its Alt
  // key: Esc [ gives Alt+[, 0x1A. With a further byte it can only be a broken sequence and is
  // dropped, as its bytes would otherwise show up as typed text.
  const std::vector<KeyCase> cases = {
      {"Esc Esc is Alt+Esc", E + E, {Scan(0x01)}},
      {"Esc [ alone is Alt+[", E + "[", {Scan(0x1A)}},
      {"Esc O alone is Alt+O", E + "O", {Scan(0x18)}},
      {"Esc P alone is Alt+P", E + "P", {Scan(0x19)}},
      {"Esc ] alone is Alt+]", E + "]", {Scan(0x1B)}},
      {"partial CSI is dropped", E + "[1;", {}},
      {"partial rxvt Alt sequence is dropped", E + E + "[", {}},
      {"partial Linux key is dropped", E + "[[", {}},
      {"unterminated OSC is dropped", E + "]0;title", {}},
      {"half a UTF-8 character is dropped", "\xe2\x96", {}},
  };
  for (const KeyCase &c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + Printable(c.bytes));
    KeyDecoder d;
    Keys keys;
    d.Feed(c.bytes, keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_GT(d.PendingTimeoutMs(), 0);
    d.TimeOut(keys);
    EXPECT_EQ(Describe(keys), Describe(c.keys));
    EXPECT_EQ(d.PendingTimeoutMs(), -1);
    // Whatever came before, the next key decodes cleanly.
    keys.clear();
    d.Feed("\x1b[B", keys);
    EXPECT_EQ(Describe(keys), Describe({Scan(0x50)}));
  }
}

TEST(KeyDecoder, PartialCsiWaitsLongerThanALoneEscape) {
  KeyDecoder d;
  Keys keys;
  // A lone Esc is held until its wait ends, so that wait is a delay on the Esc key itself. After
  // Esc [ more bytes are likely, and the wait for them may be longer.
  d.Feed("\x1b[", keys);
  EXPECT_GT(d.PendingTimeoutMs(), kLoneEscapeTimeoutMs);
  d.Feed("A", keys);
  EXPECT_EQ(Describe(keys), Describe({Scan(0x48)}));
}

TEST(KeyDecoder, NoSequenceByteEverLeaksAsACharacter) {
  // Cut every known and unknown sequence short at each point, follow it with
  // a timeout, and check no '[', ';', 'O' or digit comes out as a character.
  const std::vector<std::string> inputs = {E + "[1;5A", E + "[21;3~", E + "[[A", E + "]0;x\x07",
                                           E + "[?1;2c", E + "O5P", E + "[<0;1;1M"};
  for (const std::string &in : inputs) {
    // The cut stops short of the full length, so each prefix is unfinished. Of [1;5A, Esc alone
    // gives 27, Esc [ gives Alt+[ as a scan code with character 0, and the longer prefixes give
    // nothing.
    for (std::size_t cut = 1; cut < in.size(); ++cut) {
      SCOPED_TRACE(Printable(in) + " cut after " + std::to_string(cut));
      KeyDecoder d;
      Keys keys;
      d.Feed(in.substr(0, cut), keys);
      d.TimeOut(keys);
      for (KeyEvent k : keys) {
        EXPECT_TRUE(k.character == 0 || k.character == 27) << Describe(keys);
      }
    }
  }
}

// The third Esc shows that the first two do not lead an rxvt Alt sequence, so they are given as
// Alt+Esc without a timeout; the third then starts a plain Up, not Alt+Up.
TEST(KeyDecoder, AltEscThroughFeedWhenMoreFollows) {
  EXPECT_EQ(Describe(FeedWhole(E + E + E + "[A")), Describe({Scan(0x01), Scan(0x48)}));
}

}  // namespace
