#include "song_bytes.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "songs.h"

namespace {

// Where an order entry sends play, as the loader leaves it: entries whose
// pattern or target is past 49 are turned into the end marker.
bool IsEnd(std::uint8_t entry) { return entry == kOrderEnd || (entry & ~kOrderJump) >= kMaxPatterns; }
bool IsJump(std::uint8_t entry) { return (entry & kOrderJump) != 0; }
bool IsPattern(std::uint8_t entry) { return !IsEnd(entry) && !IsJump(entry); }

// Patterns 25-49 never reach the player's table (kLoadedPatterns), so they
// keep what they held: nothing, in the kit's player. Which rows of those
// patterns play, and where play goes after them, depends on that; the check
// follows both readings.

// An order entry as a reason names it: "83, a jump".
std::string Describe(std::uint8_t entry) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", entry);
  if (IsJump(entry) && !IsEnd(entry)) return std::string(hex) + ", a jump";
  if (entry == kOrderEnd) return std::string(hex) + ", the end marker";
  return std::string(hex) + ", which the loader makes the end marker";
}

std::string Count(int n, const char *thing) { return std::to_string(n) + " " + thing + (n == 1 ? "" : "s"); }

// The positions play reaches, each taken once: every visit to a position
// starts at row 0, so it plays the same rows whichever way play came to it.
class PositionWalk {
 public:
  PositionWalk() { Reach(0); }
  void Reach(int position) {
    position %= kMaxPatterns;
    if (!seen_[position]) {
      seen_[position] = true;
      pending_[count_++] = position;
    }
  }
  // The next position not yet taken; false when none is left.
  bool Take(int &position) {
    if (count_ == 0) return false;
    position = pending_[--count_];
    return true;
  }

 private:
  std::array<bool, kMaxPatterns> seen_{};
  std::array<int, kMaxPatterns> pending_{};
  int count_ = 0;
};

// What playing a pattern at a position leads to. Its rows play from 0 to the
// first that breaks off (01, or Dx: on to position x + 1, the row's last Dx
// winning), or to the last row; a Dx in a row after the break is never read.
struct PatternPlayed {
  int next;  // the position play goes on at
  // The first played cell that changes to an instrument past the table, if any.
  int bad_row = -1, bad_channel = -1, bad_instrument = -1;
};

PatternPlayed PlayPattern(const std::uint8_t *song, int pattern, int position) {
  const std::uint8_t *cells = song + kPatternOffset + kPatternBytes * pattern;
  PatternPlayed played{position + 1};
  for (int row = 0; row < kRows; ++row) {
    bool breaks = false;
    for (int channel = 0; channel < kChannels; ++channel) {
      const std::uint8_t note = cells[row * kRowBytes + 2 * channel], effect = cells[row * kRowBytes + 2 * channel + 1];
      // A cell that changes instrument holds the instrument, not an effect.
      if (note & kInstrumentChange) {
        if (effect >= kInstruments && played.bad_row < 0) {
          played.bad_row = row;
          played.bad_channel = channel;
          played.bad_instrument = effect;
        }
        continue;
      }
      if (effect == 0x01) breaks = true;
      if ((effect & 0xF0) == 0xD0) {
        breaks = true;
        played.next = (effect & 0x0F) + 1;
      }
    }
    if (breaks) break;
  }
  return played;
}

}  // namespace

std::size_t SongBytesReached(const std::uint8_t *song) {
  const std::uint8_t *order = song + kOrderListOffset;
  // The loader also ends the song at a jump whose target is not below the
  // pattern count, so jump targets count like patterns here.
  int highest = 0;
  PositionWalk walk;
  for (int position; walk.Take(position);) {
    const std::uint8_t entry = order[position];
    if (IsEnd(entry)) {
      walk.Reach(0);
      continue;
    }
    const int target = entry & ~kOrderJump;
    highest = std::max(highest, target);
    if (IsJump(entry)) {
      walk.Reach(target);
      continue;
    }
    // Only the rows that play count, as in SongCanPlay: a pattern that breaks
    // off with Dx never leads to the next position, and counting it would
    // name patterns play never reaches, which may lie past the song's end.
    walk.Reach(PlayPattern(song, target, position).next);
    if (target >= kLoadedPatterns) walk.Reach(position + 1);  // the pattern as the empty one the player holds
  }
  return static_cast<std::size_t>(kPatternOffset + kPatternBytes * (highest + 1));
}

std::size_t SongSize(const std::uint8_t *song) {
  for (int number = 0; number < kSongCount; ++number) {
    const SongEntry entry = SongTableEntry(number);
    if (entry.bytes == song) return entry.size;
  }
  return SongBytesReached(song);
}

bool SongCanPlay(const std::uint8_t *song, std::size_t size, std::string *why) {
  auto refuse = [why](const std::string &reason) {
    if (why) *why = reason;
    return false;
  };
  if (size < kMinSongBytes) {
    return refuse(Count(static_cast<int>(size), "byte") +
                  ", shorter than the instruments, the order list and one pattern (" + std::to_string(kMinSongBytes) +
                  " bytes)");
  }
  if (size > kMaxSongBytes)
    return refuse("longer than the " + std::to_string(kMaxSongBytes) + " bytes the loader takes");
  // The loader turns pattern numbers and jump targets from this count up into
  // the end marker. Play would then end where the song names a pattern it lost,
  // and the kit, which sizes a song by what it names, would read past it: the
  // song is refused instead.
  const int stored = std::min(kMaxPatterns, static_cast<int>((size - kPatternOffset) / kPatternBytes));
  const std::uint8_t *order = song + kOrderListOffset;

  PositionWalk walk;  // each position play reaches is checked once
  for (int arrival; walk.Take(arrival);) {
    // The reasons are put together only on the way out: the kit checks a
    // song under the audio device's lock.
    auto at = [arrival] { return "position " + std::to_string(arrival); };
    const std::uint8_t entry = order[arrival];
    int position = arrival;  // where the player stands once it has followed the entry
    if (IsEnd(entry)) {
      // The player goes back to position 0 and plays what stands there as a
      // pattern: a jump there is not followed, and an end marker is read as
      // a pattern number far past its table.
      if (arrival == 0) return refuse("position 0 holds " + Describe(entry) + ": play finds no pattern to start with");
      position = 0;
      if (!IsPattern(order[0])) {
        return refuse(at() + " ends the song, and position 0, where play goes on, holds " + Describe(order[0]) +
                      ", not a pattern");
      }
    } else if (IsJump(entry)) {
      position = entry & ~kOrderJump;
      auto to = [&] { return at() + " jumps to position " + std::to_string(position); };
      if (position >= stored) {
        return refuse(to() + ", but the song stores " + Count(stored, "pattern") +
                      " and the loader keeps a jump only to a position below that count");
      }
      // The target is read as a pattern number, whatever it holds.
      if (!IsPattern(order[position]))
        return refuse(to() + ", which holds " + Describe(order[position]) + ", not a pattern");
    }
    const int pattern = order[position];
    if (pattern >= stored) {
      return refuse("position " + std::to_string(position) + " plays pattern " + std::to_string(pattern) +
                    ", but the song stores only " + Count(stored, "pattern"));
    }

    const PatternPlayed played = PlayPattern(song, pattern, position);
    // The player indexes its instrument table with the effect byte.
    if (played.bad_row >= 0) {
      return refuse("pattern " + std::to_string(pattern) + ", row " + std::to_string(played.bad_row) + ", channel " +
                    std::to_string(played.bad_channel) + " changes to instrument " +
                    std::to_string(played.bad_instrument) + "; there are " + std::to_string(kInstruments) + " (0-" +
                    std::to_string(kInstruments - 1) + ")");
    }
    walk.Reach(played.next);
    if (pattern >= kLoadedPatterns) walk.Reach(position + 1);  // the pattern as an empty one
  }
  return true;
}
