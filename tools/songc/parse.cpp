// Reading a score: a line-based notation. Statements start at the left with a
// keyword; instrument settings and pattern rows follow their header lines.
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"
#include "quote.h"

namespace songc {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// '#' opens a comment at the start of a line or after a blank, so that note
// names such as C#4 keep their sharp.
std::string_view StripComment(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
      return line.substr(0, i);
    }
  }
  return line;
}

std::vector<std::string_view> Split(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    std::size_t start = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

std::optional<int> ToInt(std::string_view s, int base = 10) {
  if (s.empty()) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

bool IsName(std::string_view s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  }
  return true;
}

std::string Quote(std::string_view s) { return Quoted(s); }

// Note names give the pitch heard from a carrier at mult 1: the player's note
// byte n sounds as MIDI note n + 12, so C-4 (middle C, MIDI 60) is byte 48.
std::optional<int> NoteByte(std::string_view s) {
  if (s.size() != 3) return std::nullopt;
  static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  char letter = s[0];
  if (letter < 'A' || letter > 'G') return std::nullopt;
  int semitone = kSemitone[letter - 'A'];
  if (s[1] == '#') {
    if (letter == 'E' || letter == 'B') return std::nullopt;
    ++semitone;
  } else if (s[1] != '-') {
    return std::nullopt;
  }
  if (s[2] < '0' || s[2] > '9') return std::nullopt;
  return 12 * (s[2] - '0') + semitone;
}

class Parser {
 public:
  Parser(Report &report) : report_(report) {}

  Song Run(std::string_view text) {
    int line_number = 0;
    while (!text.empty()) {
      std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++line_number;
      line_ = line_number;
      Statement(StripComment(line));
    }
    ResolveInstrumentNames();
    return std::move(song_);
  }

 private:
  enum class Block { kNone, kInstrument, kPattern };

  struct NameRef {
    int pattern, row, channel, line;
    std::string name;
  };

  void Error(std::string text) { report_.Error(line_, std::move(text)); }

  std::optional<int> Number(std::string_view token, int low, int high, std::string_view what) {
    auto value = ToInt(token);
    if (!value || *value < low || *value > high) {
      Error("expected " + std::string(what) + " " + std::to_string(low) + "-" +
            std::to_string(high) + ", got " + Quote(token));
      return std::nullopt;
    }
    return value;
  }

  void Statement(std::string_view line) {
    std::string_view body = Trim(line);
    if (body.empty()) return;
    if (std::isdigit(static_cast<unsigned char>(body[0]))) {
      Row(body);
      return;
    }
    auto tokens = Split(body);
    std::string_view keyword = tokens[0];
    if (keyword == "carrier" || keyword == "modulator" || keyword == "channel") {
      if (block_ != Block::kInstrument) {
        Error(Quote(keyword) + " belongs under an 'instrument' line");
        return;
      }
      InstrumentLine(keyword, tokens);
      return;
    }
    block_ = Block::kNone;
    if (keyword == "title") {
      std::string_view rest = Trim(body.substr(keyword.size()));
      if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
        rest = rest.substr(1, rest.size() - 2);
      }
      song_.title = std::string(rest);
    } else if (keyword == "instrument") {
      InstrumentHeader(tokens);
    } else if (keyword == "pattern") {
      PatternHeader(tokens);
    } else if (keyword == "order") {
      Order(tokens);
    } else if (keyword == "leftovers") {
      Leftovers(tokens);
    } else if (keyword == "trailing") {
      Trailing(tokens);
    } else {
      Error("unknown statement " + Quote(keyword));
    }
  }

  void InstrumentHeader(const std::vector<std::string_view> &tokens) {
    if (tokens.size() != 3) {
      Error("expected 'instrument NUMBER NAME'");
      return;
    }
    auto number = Number(tokens[1], 0, kInstruments - 1, "an instrument number");
    if (!number) return;
    if (!IsName(tokens[2])) {
      Error("instrument name " + Quote(tokens[2]) + " must be a word (letters, digits, '_', '-')");
      return;
    }
    Instrument &instrument = song_.instruments[*number];
    if (instrument.defined) {
      Error("instrument " + std::to_string(*number) + " is already defined on line " +
            std::to_string(instrument.line));
      return;
    }
    std::string name(tokens[2]);
    if (auto it = names_.find(name); it != names_.end()) {
      Error("instrument name " + Quote(name) + " is already used by instrument " +
            std::to_string(it->second));
      return;
    }
    names_[name] = *number;
    instrument.defined = true;
    instrument.name = name;
    instrument.line = line_;
    current_ = *number;
    seen_lines_.clear();
    block_ = Block::kInstrument;
  }

  void InstrumentLine(std::string_view kind, const std::vector<std::string_view> &tokens) {
    if (!seen_lines_.insert(std::string(kind)).second) {
      Error(Quote(kind) + " is given twice for this instrument");
      return;
    }
    Instrument &instrument = song_.instruments[current_];
    std::set<std::string_view> seen;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      std::string_view key = tokens[i];
      if (!seen.insert(key).second) {
        Error("field " + Quote(key) + " is given twice");
        return;
      }
      if (kind == "channel") {
        if (i + 1 >= tokens.size()) {
          Error("field " + Quote(key) + " needs a value");
          return;
        }
        std::string_view value = tokens[++i];
        if (!ChannelField(instrument, key, value)) return;
      } else {
        Operator &op = kind == "carrier" ? instrument.carrier : instrument.modulator;
        if (key == "am" || key == "vib" || key == "hold" || key == "ksr") {
          (key == "am" ? op.am : key == "vib" ? op.vib : key == "hold" ? op.hold : op.ksr) = true;
          continue;
        }
        if (i + 1 >= tokens.size()) {
          Error("field " + Quote(key) + " needs a value");
          return;
        }
        std::string_view value = tokens[++i];
        if (!OperatorField(op, key, value)) return;
      }
    }
  }

  bool OperatorField(Operator &op, std::string_view key, std::string_view value) {
    if (key == "mult") {
      if (value == "0.5") {
        op.mult = 0;
        return true;
      }
      auto v = Number(value, 0, 15, "mult");
      if (v) op.mult = *v;
      return v.has_value();
    }
    if (key == "ksl") {
      static const std::map<std::string_view, int> kBits = {
          {"0", 0}, {"1.5", 2}, {"3", 1}, {"6", 3}};
      auto it = kBits.find(value);
      if (it == kBits.end()) {
        Error("ksl is 0, 1.5, 3 or 6 (dB per octave), got " + Quote(value));
        return false;
      }
      op.ksl = it->second;
      return true;
    }
    if (key == "wave") {
      static const std::map<std::string_view, int> kWaves = {
          {"0", 0}, {"1", 1}, {"2", 2}, {"3", 3},
          {"sine", 0}, {"half", 1}, {"abs", 2}, {"pulse", 3}};
      auto it = kWaves.find(value);
      if (it == kWaves.end()) {
        Error("wave is sine, half, abs or pulse (0-3), got " + Quote(value));
        return false;
      }
      op.wave = it->second;
      return true;
    }
    int *field = key == "level"     ? &op.level
                 : key == "attack"  ? &op.attack
                 : key == "decay"   ? &op.decay
                 : key == "sustain" ? &op.sustain
                 : key == "release" ? &op.release
                                    : nullptr;
    if (!field) {
      Error("unknown operator field " + Quote(key) +
            " (mult level ksl attack decay sustain release wave am vib hold ksr)");
      return false;
    }
    auto v = Number(value, 0, key == "level" ? 63 : 15, std::string(key));
    if (v) *field = *v;
    return v.has_value();
  }

  bool ChannelField(Instrument &instrument, std::string_view key, std::string_view value) {
    if (key == "connection") {
      if (value == "fm") {
        instrument.additive = false;
      } else if (value == "additive") {
        instrument.additive = true;
      } else {
        Error("connection is fm or additive, got " + Quote(value));
        return false;
      }
      return true;
    }
    if (key == "feedback" || key == "finetune") {
      auto v = Number(value, 0, key == "feedback" ? 7 : 15, std::string(key));
      if (v) (key == "feedback" ? instrument.feedback : instrument.finetune) = *v;
      return v.has_value();
    }
    Error("unknown channel field " + Quote(key) + " (feedback connection finetune)");
    return false;
  }

  void PatternHeader(const std::vector<std::string_view> &tokens) {
    if (tokens.size() < 2 || tokens.size() > 3 || (tokens.size() == 3 && tokens[2] != "unplayed")) {
      Error("expected 'pattern NUMBER' or 'pattern NUMBER unplayed'");
      return;
    }
    auto number = Number(tokens[1], 0, kMaxPatterns - 1, "a pattern number");
    if (!number) return;
    if (static_cast<int>(song_.patterns.size()) <= *number) song_.patterns.resize(*number + 1);
    Pattern &pattern = song_.patterns[*number];
    if (pattern.defined) {
      Error("pattern " + std::to_string(*number) + " is already defined on line " +
            std::to_string(pattern.line));
      return;
    }
    pattern.defined = true;
    pattern.unplayed = tokens.size() == 3;
    pattern.line = line_;
    current_ = *number;
    last_row_ = -1;
    block_ = Block::kPattern;
  }

  void Row(std::string_view body) {
    if (block_ != Block::kPattern) {
      Error("a row belongs under a 'pattern' line");
      return;
    }
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
      std::size_t bar = body.find('|', start);
      pieces.push_back(Trim(body.substr(start, bar == std::string_view::npos ? bar : bar - start)));
      if (bar == std::string_view::npos) break;
      start = bar + 1;
    }
    if (pieces.size() == kChannels + 2 && pieces.back().empty()) pieces.pop_back();
    auto row = Number(pieces[0], 0, kRows - 1, "a row number");
    if (!row) return;
    if (*row <= last_row_) {
      Error("row " + std::to_string(*row) + " comes after row " + std::to_string(last_row_) +
            "; rows go down the pattern in order, each once");
      return;
    }
    last_row_ = *row;
    if (pieces.size() != kChannels + 1) {
      Error("row " + std::to_string(*row) + " has " + std::to_string(pieces.size() - 1) +
            " cells; a row has 9, one per channel, each after a '|'");
      return;
    }
    for (int channel = 0; channel < kChannels; ++channel) {
      ParseCell(pieces[channel + 1], *row, channel);
    }
  }

  void ParseCell(std::string_view text, int row, int channel) {
    Cell &cell = song_.patterns[current_].at(row, channel);
    cell.line = line_;
    auto tokens = Split(text);
    std::string where = "channel " + std::to_string(channel) + ": ";
    if (tokens.size() > 2) {
      Error(where + "a cell holds a note and an effect, got " + Quote(text));
      return;
    }
    std::string_view note, effect;
    if (tokens.size() == 2) {
      note = tokens[0];
      effect = tokens[1];
    } else if (tokens.size() == 1) {
      (tokens[0].size() == 2 && tokens[0][0] != '@' ? effect : note) = tokens[0];
    }
    if (!note.empty() && note != "..." && note != "---") {
      if (note == "off" || note == "===") {
        cell.note = kNoteOff;
      } else if (note[0] == '@') {
        if (!effect.empty() && effect != "..") {
          Error(where + "an instrument change takes the whole cell; put the effect " +
                Quote(effect) + " on another row");
          return;
        }
        std::string_view target = note.substr(1);
        cell.note = kInstrumentChange;
        if (!target.empty() && std::isdigit(static_cast<unsigned char>(target[0]))) {
          auto number = Number(target, 0, kInstruments - 1, where + "an instrument number");
          if (number) cell.effect = static_cast<std::uint8_t>(*number);
        } else if (IsName(target)) {
          refs_.push_back({current_, row, channel, line_, std::string(target)});
        } else {
          Error(where + "expected '@NAME' or '@NUMBER', got " + Quote(note));
        }
        return;
      } else if (auto byte = NoteByte(note)) {
        if (*byte < 1 || *byte > 96) {
          Error(where + Quote(note) + " is outside the player's range C#0-C-8");
          return;
        }
        cell.note = static_cast<std::uint8_t>(*byte);
      } else {
        Error(where + "expected a note (C-4, C#4, ...), 'off', '@INSTRUMENT' or '...', got " +
              Quote(note));
        return;
      }
    }
    if (!effect.empty() && effect != "..") {
      auto value = effect.size() == 2 ? ToInt(effect, 16) : std::nullopt;
      if (!value || !std::isxdigit(static_cast<unsigned char>(effect[0]))) {
        Error(where + "expected an effect of two hex digits or '..', got " + Quote(effect));
        return;
      }
      cell.effect = static_cast<std::uint8_t>(*value);
    }
  }

  void Order(const std::vector<std::string_view> &tokens) {
    if (song_.order_line == 0) song_.order_line = line_;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      std::string_view t = tokens[i];
      if (t.front() == '>') {
        auto target = Number(t.substr(1), 0, kMaxPatterns - 1, "a jump target position");
        if (target) song_.order.push_back({static_cast<std::uint8_t>(kOrderJump | *target), line_});
      } else {
        auto pattern = Number(t, 0, kMaxPatterns - 1, "a pattern number (or >POSITION)");
        if (pattern) song_.order.push_back({static_cast<std::uint8_t>(*pattern), line_});
      }
    }
  }

  void Leftovers(const std::vector<std::string_view> &tokens) {
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      std::string_view t = tokens[i];
      auto value = t.size() > 2 && t.substr(0, 2) == "0x" ? ToInt(t.substr(2), 16) : ToInt(t);
      if (!value || *value < 0 || *value > 255) {
        Error("a leftover is a byte (0-255 or 0x00-0xFF), got " + Quote(t));
        continue;
      }
      song_.leftovers.push_back({static_cast<std::uint8_t>(*value), line_});
    }
  }

  void Trailing(const std::vector<std::string_view> &tokens) {
    if (tokens.size() != 2) {
      Error("expected 'trailing COUNT' (zero bytes after the last pattern)");
      return;
    }
    if (song_.trailing_line != 0) {
      Error("'trailing' is already given on line " + std::to_string(song_.trailing_line));
      return;
    }
    auto count = Number(tokens[1], 0, kPatternBytes - 1, "a byte count");
    if (!count) return;
    song_.trailing = *count;
    song_.trailing_line = line_;
  }

  void ResolveInstrumentNames() {
    for (const NameRef &ref : refs_) {
      auto it = names_.find(ref.name);
      if (it == names_.end()) {
        report_.Error(ref.line, "channel " + std::to_string(ref.channel) + ": no instrument is named " +
                                    Quote(ref.name));
        continue;
      }
      song_.patterns[ref.pattern].at(ref.row, ref.channel).effect =
          static_cast<std::uint8_t>(it->second);
    }
  }

  Report &report_;
  Song song_;
  int line_ = 0;
  Block block_ = Block::kNone;
  int current_ = 0;
  int last_row_ = -1;
  std::set<std::string> seen_lines_;
  std::map<std::string, int> names_;
  std::vector<NameRef> refs_;
};

}  // namespace

Song ParseScore(std::string_view text, Report &report) { return Parser(report).Run(text); }

}  // namespace songc
