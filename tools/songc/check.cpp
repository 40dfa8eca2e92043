// The checks a song must pass before the player gets it: the arrangement
// rules of the loader (which crashes or silently ends a song on some of them),
// and a dry run of the play order that follows the player's state across the
// loop, so that the second pass sounds like the first.
#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model.h"

namespace songc {
namespace {

constexpr int kFnumTable[12] = {363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647, 686};
constexpr double kTicksPerSecond = 18.2;

std::string Hex(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

std::string Channel(int channel) { return "channel " + std::to_string(channel) + ": "; }

// The line to blame for something at a row: the row's own line, or the
// pattern header when the score left the row out.
int RowLine(const Pattern &pattern, int row) {
  for (int c = 0; c < kChannels; ++c) {
    if (pattern.at(row, c).line) return pattern.at(row, c).line;
  }
  return pattern.line;
}

bool IsJump(std::uint8_t entry) { return (entry & kOrderJump) != 0; }

// Ensures every stored pattern is whole and reachable as meant.
void CheckPatterns(const Song &song, Report &report) {
  if (song.patterns.empty()) {
    report.Error(0, "the score has no pattern; a song stores 1-50");
    return;
  }
  for (std::size_t p = 0; p < song.patterns.size(); ++p) {
    if (!song.patterns[p].defined) {
      report.Error(0, "pattern " + std::to_string(p) + " is missing; patterns are numbered 0-" +
                          std::to_string(song.patterns.size() - 1) + " without gaps");
    }
  }
}

void CheckOrder(const Song &song, Report &report) {
  const int positions = static_cast<int>(song.order.size());
  const int stored = static_cast<int>(song.patterns.size());
  if (positions == 0) {
    report.Error(song.order_line, "the order list plays nothing; position 0 must name a pattern");
    return;
  }
  if (positions > kMaxPatterns) {
    report.Error(song.order.back().line, "the order list has " + std::to_string(positions) +
                                             " positions; the player takes at most 50");
  }
  const int used = positions + 1 + static_cast<int>(song.leftovers.size());
  if (used > kOrderListBytes) {
    int line = song.leftovers.empty() ? song.order.back().line : song.leftovers.back().line;
    report.Error(line, "the order list is 51 bytes; " + std::to_string(positions) +
                           " positions, the 0xFF and " + std::to_string(song.leftovers.size()) +
                           " leftovers make " + std::to_string(used));
  }
  for (int i = 0; i < positions; ++i) {
    const OrderEntry &entry = song.order[i];
    std::string where = "position " + std::to_string(i) + ": ";
    if (!IsJump(entry.value)) {
      if (entry.value >= stored) {
        report.Error(entry.line, where + "pattern " + std::to_string(entry.value) + " is not stored (" +
                                     std::to_string(stored) +
                                     " are); the loader would end the song here");
      } else if (entry.value >= kLoadedPatterns) {
        report.Error(entry.line, where + "pattern " + std::to_string(entry.value) +
                                     " would play empty: the player loads only patterns 0-" +
                                     std::to_string(kLoadedPatterns - 1));
      }
      continue;
    }
    int target = entry.value & ~kOrderJump;
    if (i == 0) {
      report.Error(entry.line, "position 0 must be a pattern, not a jump (the player crashes)");
    } else if (target >= positions) {
      report.Error(entry.line, where + "the jump to position " + std::to_string(target) +
                                   " leaves the played positions (0-" +
                                   std::to_string(positions - 1) + ")");
    } else if (IsJump(song.order[target].value)) {
      report.Error(entry.line, where + "the jump lands on another jump at position " +
                                   std::to_string(target) + " (the player crashes)");
    } else if (target >= stored) {
      report.Error(entry.line, where + "the loader turns a jump to position " +
                                   std::to_string(target) + " into an end marker when only " +
                                   std::to_string(stored) + " patterns are stored");
    }
  }
}

void CheckPlayedPatterns(const Song &song, Report &report) {
  std::vector<int> played_at(song.patterns.size(), -1);
  for (std::size_t i = 0; i < song.order.size(); ++i) {
    std::uint8_t v = song.order[i].value;
    if (!IsJump(v) && v < played_at.size() && played_at[v] < 0) played_at[v] = static_cast<int>(i);
  }
  for (std::size_t p = 0; p < song.patterns.size(); ++p) {
    const Pattern &pattern = song.patterns[p];
    if (!pattern.defined) continue;
    if (pattern.unplayed && played_at[p] >= 0) {
      report.Error(pattern.line, "pattern " + std::to_string(p) + " is marked unplayed, but position " +
                                     std::to_string(played_at[p]) + " plays it");
    } else if (!pattern.unplayed && played_at[p] < 0) {
      report.Error(pattern.line, "pattern " + std::to_string(p) +
                                     " is stored but no position plays it; mark it 'unplayed' if that is meant");
    }
  }
}

void CheckSize(const Song &song, Report &report) {
  long size = kPatternOffset + static_cast<long>(song.patterns.size()) * kPatternBytes + song.trailing;
  if (size > kMaxSongBytes) {
    report.Error(song.trailing_line, "the song would be " + std::to_string(size) +
                                         " bytes; the loader takes at most " +
                                         std::to_string(kMaxSongBytes));
  }
}

void CheckEffects(const Song &song, Report &report) {
  const int positions = static_cast<int>(song.order.size());
  for (std::size_t p = 0; p < song.patterns.size(); ++p) {
    const Pattern &pattern = song.patterns[p];
    if (!pattern.defined) continue;
    for (int row = 0; row < kRows; ++row) {
      for (int c = 0; c < kChannels; ++c) {
        const Cell &cell = pattern.at(row, c);
        if (cell.note == kInstrumentChange) {
          if (!song.instruments[cell.effect].defined) {
            report.Error(cell.line, Channel(c) + "instrument " + std::to_string(cell.effect) +
                                        " is not defined (it would be silent)");
          }
          continue;
        }
        const int effect = cell.effect, high = effect >> 4, x = effect & 15;
        std::string name = Channel(c) + "effect " + Hex(effect);
        switch (high) {
          case 0x0:
            if (effect == 0x03) {
              report.Warning(cell.line, name + " fades all channels in and leaves them at level 2 "
                                               "until each one's next instrument change");
            } else if (effect == 0x05 && (row != 0 || c != 0)) {
              report.Warning(cell.line, name + " (drum mode) belongs on channel 0 at row 0 of position 0");
            } else if (effect == 0x06) {
              report.Error(cell.line, name + " leaves the chip's drum bit set, so channels 6-8 "
                                             "sound wrong; never use it");
            } else if (effect != 0x00 && effect != 0x01 && effect != 0x05) {
              report.Warning(cell.line, name + " does nothing in the player");
            }
            break;
          case 0x3: case 0x4: case 0x5: case 0x7: case 0x8: case 0x9: case 0xE:
            report.Warning(cell.line, name + " does nothing in the player");
            break;
          case 0x6:
            if (x > 7) report.Warning(cell.line, name + " sets a feedback above 7");
            break;
          case 0xD:
            if (!pattern.unplayed && x + 1 > positions) {
              report.Error(cell.line, name + " jumps to position " + std::to_string(x + 1) +
                                          ", past the order list's end marker at " +
                                          std::to_string(positions));
            }
            break;
          default:
            break;
        }
      }
    }
  }
}

struct ChannelState {
  int instrument = 0;
  int carrier_volume = -1;  // -1: the instrument's own level
  int modulator_volume = -1;
  int feedback = -1;
  int slide = 0;
  int base = -1;  // F-number of the last note, before slides; -1 before any note
};

struct PlayState {
  int speed = 2;
  bool drums = false;
  std::array<ChannelState, kChannels> channels;
};

// Where one visit of an order position ends and where play goes on.
struct Visit {
  int position;
  int pattern;
  int last_row;
  int next;
};

class DryRun {
 public:
  DryRun(const Song &song, Report &report) : song_(song), report_(report) {
    for (int c = 0; c < kChannels; ++c) state_.channels[c].instrument = c;
  }

  void Run(SongFacts &facts) {
    std::vector<Visit> visits;
    std::vector<int> seen(kOrderListBytes, -1);
    int position = 0;
    while (seen[position] < 0) {
      seen[position] = static_cast<int>(visits.size());
      visits.push_back(Follow(position));
      position = visits.back().next;
    }
    const int loop_start = seen[position];
    PlayState first_pass, second_pass;
    for (std::size_t i = 0; i < visits.size(); ++i) {
      Play(visits[i], static_cast<int>(i) == loop_start ? &first_pass : nullptr);
    }
    ticks_ = 0;
    for (std::size_t i = loop_start; i < visits.size(); ++i) {
      Play(visits[i], static_cast<int>(i) == loop_start ? &second_pass : nullptr);
    }
    facts.loop_ticks = ticks_;
    facts.loop_seconds = static_cast<double>(ticks_) / kTicksPerSecond;
    CompareAtWrap(first_pass, second_pass, visits[loop_start]);
  }

 private:
  // Plays nothing; works out which rows a visit covers and what follows it.
  Visit Follow(int position) const {
    const int pattern = song_.order[position].value;
    const Pattern &p = song_.patterns[pattern];
    int next = position + 1;
    int row = 0;
    for (; row < kRows; ++row) {
      bool stop = false;
      for (int c = 0; c < kChannels; ++c) {
        const Cell &cell = p.at(row, c);
        if (cell.note == kInstrumentChange) continue;
        if (cell.effect == 0x01) stop = true;
        if ((cell.effect >> 4) == 0xD) {
          stop = true;
          next = (cell.effect & 15) + 1;
        }
      }
      if (stop) break;
    }
    if (row == kRows) row = kRows - 1;
    next = Resolve(next);
    return {position, pattern, row, next};
  }

  // Follows the end marker and jump entries to the position that plays.
  int Resolve(int position) const {
    if (position >= kMaxPatterns || position >= static_cast<int>(song_.order.size())) return 0;
    std::uint8_t entry = song_.order[position].value;
    if (IsJump(entry)) return entry & ~kOrderJump;
    return position;
  }

  // Plays the rows of one visit; keeps the state after row 0 when asked.
  void Play(const Visit &visit, PlayState *after_first_row) {
    const Pattern &pattern = song_.patterns[visit.pattern];
    for (int row = 0; row <= visit.last_row; ++row) {
      for (int c = 0; c < kChannels; ++c) PlayCell(pattern.at(row, c), c, visit.position);
      if (row == 0 && after_first_row) *after_first_row = state_;
      ticks_ += state_.speed;
    }
  }

  void PlayCell(const Cell &cell, int c, int position) {
    ChannelState &ch = state_.channels[c];
    if (cell.note == kInstrumentChange) {
      ch.instrument = cell.effect;
      ch.carrier_volume = ch.modulator_volume = ch.feedback = -1;
      return;
    }
    const Instrument &instrument = song_.instruments[ch.instrument];
    const bool note = cell.note >= 1 && cell.note <= 96;
    if (note) ch.slide = 0;
    const int x = cell.effect & 15;
    switch (cell.effect >> 4) {
      case 0x0:
        if (cell.effect == 0x05) state_.drums = true;
        break;
      case 0x1: ch.slide += x; break;
      case 0x2: ch.slide -= x; break;
      case 0x6: ch.feedback = x; break;
      case 0xA: ch.carrier_volume = x; break;
      case 0xB: ch.modulator_volume = x; break;
      case 0xC:
        ch.carrier_volume = x;
        if (instrument.additive) ch.modulator_volume = x;
        break;
      case 0xF: state_.speed = x + 1; break;
      default: break;
    }
    if (note) {
      if (!instrument.defined) {
        Once(cell.line, Channel(c) + "plays a note on instrument " + std::to_string(ch.instrument) +
                            ", which is not defined (silent); define it or change to another first");
      }
      ch.base = kFnumTable[(cell.note - 1) % 12] + instrument.finetune;
    }
    const bool slid = (cell.effect >> 4) == 0x1 || (cell.effect >> 4) == 0x2;
    if ((note || slid) && ch.base >= 0) {
      int fnum = ch.base + ch.slide;
      if (fnum < 0 || fnum > 1023) {
        Once(cell.line, Channel(c) + "slides take the F-number to " + std::to_string(fnum) +
                            " at position " + std::to_string(position) +
                            "; it must stay within 0-1023");
      }
    }
  }

  void CompareAtWrap(const PlayState &first, const PlayState &again, const Visit &start) {
    const Pattern &pattern = song_.patterns[start.pattern];
    const int line = RowLine(pattern, 0);
    const std::string fix = "; set it again at row 0 of position " + std::to_string(start.position);
    if (first.speed != again.speed) {
      report_.Error(line, "the loop starts at " + std::to_string(first.speed) +
                              " ticks per row the first time and " + std::to_string(again.speed) +
                              " after the wrap" + fix + " (Fx)");
    }
    if (first.drums != again.drums) {
      report_.Error(line, "drum mode (05) differs after the wrap" + fix);
    }
    for (int c = 0; c < kChannels; ++c) {
      const ChannelState &a = first.channels[c], &b = again.channels[c];
      if (a.instrument != b.instrument) {
        report_.Error(line, Channel(c) + "instrument " + std::to_string(a.instrument) +
                                " on the first pass, " + std::to_string(b.instrument) +
                                " after the wrap" + fix + " with an instrument change");
      } else if (a.carrier_volume != b.carrier_volume || a.modulator_volume != b.modulator_volume) {
        report_.Error(line, Channel(c) + "a volume (Ax/Bx/Cx) carries over the wrap" + fix +
                                " or change the instrument there");
      } else if (a.feedback != b.feedback) {
        report_.Error(line, Channel(c) + "a feedback (6x) carries over the wrap" + fix);
      }
    }
  }

  void Once(int line, std::string text) {
    if (said_.insert({line, text}).second) report_.Error(line, std::move(text));
  }

  const Song &song_;
  Report &report_;
  PlayState state_;
  long ticks_ = 0;
  std::set<std::pair<int, std::string>> said_;
};

}  // namespace

void CheckSong(const Song &song, Report &report, SongFacts &facts) {
  facts.title = song.title;
  facts.patterns = static_cast<int>(song.patterns.size());
  facts.positions = static_cast<int>(song.order.size());
  facts.trailing = song.trailing;
  CheckPatterns(song, report);
  CheckOrder(song, report);
  CheckSize(song, report);
  if (report.HasErrors()) return;
  CheckPlayedPatterns(song, report);
  CheckEffects(song, report);
  if (report.HasErrors()) return;
  DryRun(song, report).Run(facts);
}

}  // namespace songc
