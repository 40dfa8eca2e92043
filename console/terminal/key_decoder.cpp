#include "key_decoder.h"

#include <cctype>
#include <iterator>
#include <optional>

#include "cp437.h"
#include "utf8.h"

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::size_t kMaxCollected = 32;
// An answer to a palette question, "4;15;rgb:ffff/ffff/ffff", fits in this.
constexpr std::size_t kMaxStringAnswer = 40;

using Modifiers = KeyModifiers;

// xterm's modifier parameter is 1 plus a bit set: Shift 1, Alt 2, Ctrl 4.
Modifiers FromParameter(int m) {
  const int bits = m > 1 ? m - 1 : 0;
  return Modifiers{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

void EmitKey(PcKey key, Modifiers mods, std::vector<KeyEvent> &keys) { AppendPcKey(key, mods, keys); }

void EmitAlt(std::uint8_t byte, std::vector<KeyEvent> &keys) { AppendAltKey(byte, keys); }

// The key of a `~` sequence's first parameter, and the Shift the VT220's
// F13-F20 numbers stand for; none if it is no key of ours.
std::optional<PcKey> TildeKey(int number, bool &shifted) {
  shifted = false;
  switch (number) {
    case 1: case 7: return PcKey::kHome;
    case 2: return PcKey::kIns;
    case 3: return PcKey::kDel;
    case 4: case 8: return PcKey::kEnd;
    case 5: return PcKey::kPgUp;
    case 6: return PcKey::kPgDn;
    case 11: case 12: case 13: case 14: case 15: return FunctionKey(number - 10);
    case 17: case 18: case 19: case 20: case 21: return FunctionKey(number - 11);
    case 23: return FunctionKey(11);
    case 24: return FunctionKey(12);
    default: break;
  }
  // rxvt and the Linux console send Shift+F3 to Shift+F10 as F13 to F20.
  constexpr int kShiftedF[] = {25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 0; i < 8; ++i) {
    if (kShiftedF[i] == number) {
      shifted = true;
      return FunctionKey(3 + i);
    }
  }
  return std::nullopt;
}

// The PC key of a cursor or function key's final byte in CSI 1;m X or SS3 X.
std::optional<PcKey> LetterKey(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return PcKey::kUp;
    case 'B': return PcKey::kDown;
    case 'C': return PcKey::kRight;
    case 'D': return PcKey::kLeft;
    case 'H': return PcKey::kHome;
    case 'F': return PcKey::kEnd;
    case 'P': return FunctionKey(1);
    case 'Q': return FunctionKey(2);
    case 'R': return FunctionKey(3);
    case 'S': return FunctionKey(4);
    default: return std::nullopt;
  }
}

// rxvt: Shift+arrow is CSI a-d, Ctrl+arrow SS3 a-d.
std::optional<PcKey> RxvtArrow(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'a': return PcKey::kUp;
    case 'b': return PcKey::kDown;
    case 'c': return PcKey::kRight;
    case 'd': return PcKey::kLeft;
    default: return std::nullopt;
  }
}

// The character of a keypad key in application keypad mode (SS3 j-y, M, X).
int KeypadCharacter(std::uint8_t final_byte) {
  if (final_byte >= 'p' && final_byte <= 'y') return '0' + final_byte - 'p';
  switch (final_byte) {
    case 'M': return 13;
    case 'X': return '=';
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    default: return -1;
  }
}

bool IsFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool IsParameter(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediate(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::vector<KeyEvent> &keys) {
  for (char c : bytes) Step(static_cast<std::uint8_t>(c), keys);
}

int KeyDecoder::PendingTimeoutMs() const {
  switch (state_) {
    case State::kGround: return -1;
    case State::kEscape:
    case State::kEscapeEscape: return kLoneEscapeTimeoutMs;
    default: return kSequenceTimeoutMs;
  }
}

void KeyDecoder::TimeOut(std::vector<KeyEvent> &keys) {
  const bool nothing_after_introducer = collected_.empty() && !overflow_ && !alt_;
  switch (state_) {
    case State::kEscape: keys.push_back(KeyEvent{kEsc, 0}); break;
    case State::kEscapeEscape: EmitAlt(kEsc, keys); break;
    // Esc and a letter that could open a sequence, typed as Alt plus that key.
    case State::kCsi:
      if (nothing_after_introducer) EmitAlt('[', keys);
      break;
    case State::kSs3:
      if (nothing_after_introducer) EmitAlt('O', keys);
      break;
    case State::kString:
      if (string_length_ == 0) EmitAlt(introducer_, keys);
      break;
    default: break;
  }
  state_ = State::kGround;
}


void KeyDecoder::StartSequence(State state, bool alt) {
  state_ = state;
  alt_ = alt;
  collected_.clear();
  overflow_ = false;
}

void KeyDecoder::Plain(std::uint8_t byte, bool alt, std::vector<KeyEvent> &keys) {
  state_ = State::kGround;
  if (byte >= 0x80) {
    utf8_length_ = Utf8Length(byte);
    if (utf8_length_ == 0) return;  // no character starts with this byte
    state_ = State::kUtf8;
    alt_ = alt;
    utf8_.assign(1, static_cast<char>(byte));
    return;
  }
  if (alt) {
    EmitAlt(byte, keys);
    return;
  }
  switch (byte) {
    case 0x00: keys.push_back(KeyEvent{0, 3}); break;  // Ctrl+Space, Ctrl+@
    case 0x7F:
    case 0x08: keys.push_back(KeyEvent{8, 0}); break;
    default: keys.push_back(KeyEvent{byte, 0}); break;
  }
}

void KeyDecoder::Step(std::uint8_t byte, std::vector<KeyEvent> &keys) {
  switch (state_) {
    case State::kGround: return Ground(byte, keys);
    case State::kEscape: return Escape(byte, keys);
    case State::kEscapeEscape: return EscapeEscape(byte, keys);
    case State::kCsi:
    case State::kSs3: return Sequence(byte, keys);
    case State::kCsiLinux: return CsiLinux(byte, keys);
    case State::kString: return String(byte);
    case State::kStringEscape: return StringEscape(byte, keys);
    case State::kUtf8: return Utf8(byte, keys);
  }
}

void KeyDecoder::Ground(std::uint8_t byte, std::vector<KeyEvent> &keys) {
  if (byte == kEsc)
    state_ = State::kEscape;
  else
    Plain(byte, false, keys);
}

void KeyDecoder::Escape(std::uint8_t byte, std::vector<KeyEvent> &keys) {
  switch (byte) {
    case '[': return StartSequence(State::kCsi, false);
    case 'O': return StartSequence(State::kSs3, false);
    case kEsc: state_ = State::kEscapeEscape; return;
    case ']': case 'P': case '_': case '^':  // OSC, DCS, APC, PM
      state_ = State::kString;
      introducer_ = byte;
      string_length_ = 0;
      string_start_.clear();
      return;
    case 0x08: case 0x09: case 0x0D: return Plain(byte, true, keys);
    default:
      if (byte < 0x20) {  // Esc, then a control key such as Ctrl-C: both count
        keys.push_back(KeyEvent{kEsc, 0});
        state_ = State::kGround;
        return Step(byte, keys);
      }
      return Plain(byte, true, keys);
  }
}

// rxvt sends Alt plus a cursor or function key as Esc and its sequence.
void KeyDecoder::EscapeEscape(std::uint8_t byte, std::vector<KeyEvent> &keys) {
  if (byte == '[') return StartSequence(State::kCsi, true);
  if (byte == 'O') return StartSequence(State::kSs3, true);
  EmitAlt(kEsc, keys);
  state_ = State::kGround;
  Step(byte, keys);
}

// The body of a CSI or SS3 sequence, up to its final byte.
void KeyDecoder::Sequence(std::uint8_t byte, std::vector<KeyEvent> &keys) {
  if (state_ == State::kCsi && byte == '[' && collected_.empty() && !overflow_) {
    state_ = State::kCsiLinux;  // the Linux console's F1-F5: CSI [ A-E
    return;
  }
  if (IsParameter(byte) || IsIntermediate(byte)) {
    // rxvt ends Shift+key with '$', an intermediate byte by the grammar.
    if (byte == '$' && state_ == State::kCsi && !collected_.empty() &&
        collected_.find_first_not_of("0123456789") == std::string::npos) {
      DispatchCsi(byte, keys);
      state_ = State::kGround;
      return;
    }
    if (collected_.size() < kMaxCollected)
      collected_.push_back(static_cast<char>(byte));
    else
      overflow_ = true;
    return;
  }
  if (IsFinal(byte)) {
    const State was = state_;
    state_ = State::kGround;
    if (was == State::kCsi)
      DispatchCsi(byte, keys);
    else if (!overflow_)
      DispatchSs3(byte, keys);
    return;
  }
  // Anything else breaks the sequence off; the byte is read afresh.
  state_ = State::kGround;
  Step(byte, keys);
}

void KeyDecoder::CsiLinux(std::uint8_t byte, std::vector<KeyEvent> &keys) {
  state_ = State::kGround;
  if (byte >= 'A' && byte <= 'E') return EmitKey(FunctionKey(1 + byte - 'A'), Modifiers{false, alt_, false}, keys);
  if (IsFinal(byte)) return;
  Step(byte, keys);
}

void KeyDecoder::String(std::uint8_t byte) {
  if (byte == 0x07 || byte == 0x18 || byte == 0x1A) {  // BEL ends it; CAN and SUB cancel it
    state_ = State::kGround;
    if (byte == 0x07) TakeStringAnswer();
  } else if (byte == kEsc) {
    state_ = State::kStringEscape;
  } else {
    // Swallowed; only the start of an OSC is kept, for the answers.
    if (introducer_ == ']' && string_length_ < kMaxStringAnswer) string_start_.push_back(static_cast<char>(byte));
    ++string_length_;
  }
}

void KeyDecoder::StringEscape(std::uint8_t byte, std::vector<KeyEvent> &keys) {
  if (byte == '\\') {  // ST
    state_ = State::kGround;
    TakeStringAnswer();
    return;
  }
  // An Esc that is not ST cuts the string short and starts anew.
  state_ = State::kEscape;
  Step(byte, keys);
}

void KeyDecoder::Utf8(std::uint8_t byte, std::vector<KeyEvent> &keys) {
  if ((byte & 0xC0) != 0x80) {
    state_ = State::kGround;
    return Step(byte, keys);
  }
  utf8_.push_back(static_cast<char>(byte));
  if (static_cast<int>(utf8_.size()) < utf8_length_) return;
  state_ = State::kGround;
  const Utf8Char c = DecodeUtf8(utf8_, 0);
  if (alt_ || !c.valid) return;
  // Glyphs of the control bytes would act as keys (← as Esc): only the
  // upper half of the code page comes through.
  const int byte437 = UnicodeToCp437(c.character);
  if (byte437 >= 0x80) keys.push_back(KeyEvent{static_cast<std::uint8_t>(byte437), 0});
}

std::vector<int> KeyDecoder::Parameters() const {
  std::vector<int> numbers;
  int value = -1;  // -1: the field was empty
  bool in_subparameter = false;
  for (char c : collected_) {
    if (c == ';') {
      numbers.push_back(value);
      value = -1;
      in_subparameter = false;
    } else if (c == ':') {
      in_subparameter = true;
    } else if (c >= '0' && c <= '9' && !in_subparameter) {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 100000) value = 100000;
    }
  }
  if (!collected_.empty()) numbers.push_back(value);
  return numbers;
}

// The answers start with "?": DA1 is CSI ? 62 ; 22 c (often longer than the
// cap, so its start is enough), DECRPM is CSI ? 2026 ; 2 $ y, the kitty
// keyboard flags CSI ? 1 u.
bool KeyDecoder::TakeAnswer(std::uint8_t final_byte) {
  if (collected_.empty() || collected_[0] != '?') return false;
  if (final_byte == 'c') {
    answers_.device_attributes = true;
  } else if (final_byte == 'y' && !overflow_ && collected_.back() == '$' && !answers_.device_attributes) {
    const std::vector<int> p = Parameters();
    if (p.size() == 2 && p[0] == 2026) answers_.synchronized_output = p[1];
    if (p.size() == 2 && p[0] == 1007) answers_.alternate_scroll = p[1];
  } else if (final_byte == 'u' && !overflow_ && !answers_.device_attributes &&
             collected_.find_first_not_of("?0123456789") == std::string::npos) {
    const std::vector<int> p = Parameters();
    answers_.keyboard_flags = p.size() == 1 && p[0] >= 0 ? p[0] : 0;
  }
  return true;
}

namespace {

// "rgb:" and three fields of 1-4 hex digits: all that is kept of an answer,
// since it is sent back to the terminal at the end.
bool IsRgbColour(std::string_view colour) {
  if (colour.substr(0, 4) != "rgb:") return false;
  colour.remove_prefix(4);
  for (int field = 0; field < 3; ++field) {
    std::size_t digits = 0;
    while (digits < colour.size() && std::isxdigit(static_cast<unsigned char>(colour[digits]))) ++digits;
    if (digits < 1 || digits > 4) return false;
    colour.remove_prefix(digits);
    if (field < 2) {
      if (colour.empty() || colour[0] != '/') return false;
      colour.remove_prefix(1);
    }
  }
  return colour.empty();
}

// The kitty keyboard protocol's numbers for the keypad's keys that type no
// text (57399 KP_0 to 57427 KP_BEGIN): the PC key, or the character.
struct KeypadKey {
  std::optional<PcKey> key;
  std::uint8_t character;  // 0: neither, as keypad 5 without Num Lock
};
constexpr int kKittyKeypadFirst = 57399;
constexpr KeypadKey kKittyKeypad[] = {
    {{}, '0'}, {{}, '1'}, {{}, '2'}, {{}, '3'}, {{}, '4'}, {{}, '5'}, {{}, '6'}, {{}, '7'}, {{}, '8'}, {{}, '9'},
    {{}, '.'}, {{}, '/'}, {{}, '*'}, {{}, '-'}, {{}, '+'}, {{}, 13}, {{}, '='}, {{}, ','},
    {PcKey::kLeft, 0}, {PcKey::kRight, 0}, {PcKey::kUp, 0}, {PcKey::kDown, 0}, {PcKey::kPgUp, 0},
    {PcKey::kPgDn, 0}, {PcKey::kHome, 0}, {PcKey::kEnd, 0}, {PcKey::kIns, 0}, {PcKey::kDel, 0}, {{}, 0},
};

}  // namespace

// OSC 4 ; n ; rgb:rrrr/gggg/bbbb, the answer to a palette question.
void KeyDecoder::TakeStringAnswer() {
  if (introducer_ != ']' || string_length_ > kMaxStringAnswer || answers_.device_attributes) return;
  std::string_view s = string_start_;
  if (s.substr(0, 2) != "4;") return;
  s.remove_prefix(2);
  const std::size_t semicolon = s.find(';');
  if (semicolon == std::string_view::npos || semicolon == 0 || semicolon > 2) return;
  int n = 0;
  for (char c : s.substr(0, semicolon)) {
    if (c < '0' || c > '9') return;
    n = n * 10 + (c - '0');
  }
  const std::string_view colour = s.substr(semicolon + 1);
  if (n < 16 && IsRgbColour(colour)) answers_.palette[static_cast<std::size_t>(n)] = std::string(colour);
}

// The kitty keyboard protocol's CSI code ; modifiers u, for the keys its
// "disambiguate" mode sends this way: Esc, and the Ctrl and Alt chords of
// the text keys (Ctrl-C among them, so that it is still Ctrl-Break), and
// the keypad's keys that type no text.
void KeyDecoder::DispatchKittyKey(std::vector<KeyEvent> &keys) {
  const std::vector<int> p = Parameters();
  if (p.empty() || p[0] < 0) return;
  const int code = p[0];
  Modifiers mods = FromParameter(p.size() > 1 && p[1] > 0 ? p[1] : 1);
  mods.alt = mods.alt || alt_;
  if (code >= kKittyKeypadFirst && code < kKittyKeypadFirst + static_cast<int>(std::size(kKittyKeypad))) {
    const KeypadKey &k = kKittyKeypad[code - kKittyKeypadFirst];
    if (k.key) return EmitKey(*k.key, mods, keys);
    if (k.character == 0 || mods.alt || mods.ctrl) return;  // chords the PC has no code for
    keys.push_back(KeyEvent{k.character, 0});
    return;
  }
  if (code == kEsc || code == 13 || code == 9 || code == 127 || code == 8) {
    const std::uint8_t byte = code == 127 ? 0x08 : static_cast<std::uint8_t>(code);
    if (mods.alt) return EmitAlt(byte, keys);
    if (code == 9 && mods.shift) return keys.push_back(KeyEvent{0, 0x0F});
    return keys.push_back(KeyEvent{byte, 0});
  }
  if (code < 0x20 || code > 0x7E) return;  // functional keys the reader has no use for
  const auto character = static_cast<std::uint8_t>(code);
  if (mods.alt) return EmitAlt(character, keys);
  if (mods.ctrl) {
    if (character == ' ' || character == '@' || character == '2') return keys.push_back(KeyEvent{0, 3});
    if (character >= 'a' && character <= 'z')
      return keys.push_back(KeyEvent{static_cast<std::uint8_t>(character - 'a' + 1), 0});
    if (character >= '[' && character <= '_')
      return keys.push_back(KeyEvent{static_cast<std::uint8_t>(character - 0x40), 0});
    return;
  }
  keys.push_back(KeyEvent{character, 0});
}

void KeyDecoder::DispatchCsi(std::uint8_t final_byte, std::vector<KeyEvent> &keys) {
  if (TakeAnswer(final_byte) || overflow_) return;
  // Private markers (< = > ?) and intermediates belong to mouse reports and
  // answers to queries, never to keys.
  if (collected_.find_first_of("<=>?!\"#%&'()*+,-./ ") != std::string::npos) return;
  if (final_byte != '$' && collected_.find('$') != std::string::npos) return;
  if (final_byte == 'u') return DispatchKittyKey(keys);
  const std::vector<int> p = Parameters();
  auto at = [&p](std::size_t i, int fallback) { return i < p.size() && p[i] >= 0 ? p[i] : fallback; };
  const int first = at(0, 1);
  Modifiers mods = FromParameter(at(1, 1));
  mods.alt = mods.alt || alt_;

  if (const std::optional<PcKey> key = LetterKey(final_byte)) {
    if (first != 1) return;  // e.g. a late cursor report, which is no key
    return EmitKey(*key, mods, keys);
  }
  if (const std::optional<PcKey> key = RxvtArrow(final_byte)) {
    if (!p.empty()) return;
    mods.shift = true;
    return EmitKey(*key, mods, keys);
  }
  switch (final_byte) {
    case 'Z':
      if (p.empty()) keys.push_back(KeyEvent{0, 0x0F});  // Shift+Tab
      return;
    case '~':
    case '^':  // rxvt: with Ctrl
    case '@':  // rxvt: with Ctrl and Shift
    case '$':  // rxvt: with Shift
    {
      if (p.empty()) return;
      bool shifted = false;
      const std::optional<PcKey> key = TildeKey(at(0, -1), shifted);
      if (!key) return;
      mods.shift = mods.shift || shifted || final_byte == '$' || final_byte == '@';
      mods.ctrl = mods.ctrl || final_byte == '^' || final_byte == '@';
      return EmitKey(*key, mods, keys);
    }
    default: return;  // keypad 5 (E, G), bracketed paste, focus reports, the rest
  }
}

void KeyDecoder::DispatchSs3(std::uint8_t final_byte, std::vector<KeyEvent> &keys) {
  if (collected_.find_first_not_of("0123456789;") != std::string::npos) return;
  const std::vector<int> p = Parameters();
  // Old xterms put the modifier alone before the final byte: SS3 5 P.
  const int m = p.size() >= 2 ? p[1] : p.size() == 1 ? p[0] : 1;
  Modifiers mods = FromParameter(m);
  mods.alt = mods.alt || alt_;
  if (const std::optional<PcKey> key = LetterKey(final_byte)) return EmitKey(*key, mods, keys);
  if (const std::optional<PcKey> key = RxvtArrow(final_byte)) {
    mods.ctrl = true;
    return EmitKey(*key, mods, keys);
  }
  if (int c = KeypadCharacter(final_byte); c >= 0) {
    if (mods.alt || mods.ctrl) return;
    keys.push_back(KeyEvent{static_cast<std::uint8_t>(c), 0});
  }
}
