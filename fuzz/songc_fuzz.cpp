// The song compiler. A song it accepts must be one the reader can play:
// within the file format's size, every byte the player can reach from
// position 0 inside the song, passed by the player's playability check,
// taken by the loader, and 2,000 ticks of play
// (about two minutes) without a fault, on a silent chip and then on the
// reader's own kit.
//
// Input: byte 0 even, the rest is the score's text as it stands; byte 0 odd,
// the rest chooses a score that is well formed by construction (instruments,
// patterns of notes and effects, an order list with jumps), so that most
// runs reach the compiler's checks of the arrangement and many the player.
#include <adplug/hsc.h>
#include <adplug/silentopl.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "kit.h"
#include "score.h"
#include "song_bytes.h"
#include "song_layout.h"
#include "song_stream.h"

namespace {

// Takes choices from the input; 0 once it runs out.
struct Choices {
  const std::uint8_t *data;
  std::size_t size;
  std::size_t at = 0;
  unsigned Next() { return at < size ? data[at++] : 0; }
  unsigned Below(unsigned n) { return Next() % n; }
};

std::string Hex2(unsigned value) {
  char s[4];
  std::snprintf(s, sizeof s, "%02X", value & 0xFF);
  return s;
}

std::string Note(Choices &c) {
  static const char *kNames[] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  return kNames[c.Below(12)] + std::to_string(1 + c.Below(7));  // C#0 and C-8 are the ends
}

std::string Effect(Choices &c) {
  static const unsigned kKinds[] = {0xF0, 0xC0, 0xA0, 0xB0, 0x10, 0x20, 0x60, 0xD0, 0x00};
  const unsigned kind = kKinds[c.Below(9)];
  if (kind == 0x00) return Hex2(c.Below(2) ? 0x01 : c.Next());  // a break, or anything
  return Hex2(kind | c.Below(16));
}

std::string Score(Choices &c) {
  std::string s = "title \"fuzz\"\n";
  // Channel i starts on instrument i: defining 0 to n - 1 lets channels 0 to
  // n - 1 play notes.
  const unsigned instruments = 1 + c.Below(9);
  for (unsigned i = 0; i < instruments; ++i) {
    s += "instrument " + std::to_string(i) + " i" + std::to_string(i) + "\n";
    for (const char *op : {"carrier", "modulator"}) {
      s += std::string("  ") + op + " mult " + std::to_string(c.Below(16)) + " level " +
           std::to_string(c.Below(64)) + " attack " + std::to_string(c.Below(16)) + " decay " +
           std::to_string(c.Below(16)) + " sustain " + std::to_string(c.Below(16)) +
           " release " + std::to_string(c.Below(16));
      static const char *kWaves[] = {"sine", "half", "abs", "pulse"};
      s += std::string(" wave ") + kWaves[c.Below(4)];
      const unsigned flags = c.Next();
      if (flags & 1) s += " hold";
      if (flags & 2) s += " vib";
      if (flags & 4) s += " am";
      if (flags & 8) s += " ksr";
      s += "\n";
    }
    s += "  channel feedback " + std::to_string(c.Below(8)) + " connection " +
         (c.Below(2) ? "fm" : "additive") + " finetune " + std::to_string(c.Below(16)) + "\n";
  }
  const unsigned patterns = 1 + c.Below(4);
  for (unsigned p = 0; p < patterns; ++p) {
    s += "pattern " + std::to_string(p) + (c.Below(16) == 15 ? " unplayed" : "") + "\n";
    const unsigned rows = c.Below(6);
    for (unsigned row = 0, r = 0; r < rows && row < 64; ++r, row += 1 + c.Below(16)) {
      s += (row < 10 ? "0" : "") + std::to_string(row);
      for (int channel = 0; channel < 9; ++channel) {
        s += " | ";
        switch (c.Below(9)) {  // 0-3, and every cell once the input runs out: empty
          case 4: s += Note(c); break;
          case 5: s += Note(c) + " " + Effect(c); break;
          case 6: s += "off"; break;
          case 7: s += "@" + std::to_string(c.Below(instruments + 1)); break;
          case 8: s += Effect(c); break;
          default: break;
        }
      }
      s += "\n";
    }
  }
  // Mostly the patterns in turn, so that each is played; now and then
  // another one, one past the last, or a jump anywhere.
  s += "order";
  const unsigned positions = patterns + c.Below(3);
  for (unsigned i = 0; i < positions; ++i) {
    const unsigned choice = c.Below(8);
    if (choice == 5) s += " " + std::to_string(c.Below(patterns));
    else if (choice == 6 && i > 0) s += " >" + std::to_string(c.Below(positions + 1));
    else if (choice == 7) s += " " + std::to_string(patterns);
    else s += " " + std::to_string(i % patterns);
  }
  s += "\n";
  if (c.Below(4) == 0) s += "leftovers " + std::to_string(c.Next()) + "\n";
  if (c.Below(4) == 0) s += "trailing " + std::to_string(c.Below(40)) + "\n";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  if (data[0] & 1) {
    Choices choices{data + 1, size - 1};
    text = Score(choices);
  }
  const songc::CompileResult result = songc::CompileScore(text);
  for (const songc::Diagnostic &d : result.diagnostics) FUZZ_CHECK(!d.text.empty());
  if (!result.ok()) {
    FUZZ_CHECK(result.bytes.empty());
    return 0;
  }
  // A heap block of exactly the song's size: a read past it is a fault.
  const std::vector<std::uint8_t> song = result.bytes;
  FUZZ_CHECK(song.size() >= kMinSongBytes && song.size() <= kMaxSongBytes);
  FUZZ_CHECK(SongBytesReached(song.data()) <= song.size(),
             std::to_string(SongBytesReached(song.data())) + " bytes reached of " +
                 std::to_string(song.size()));
  FUZZ_CHECK(result.facts.positions >= 1);
  // The player's own check agrees: the reader's kit would play it.
  std::string why;
  FUZZ_CHECK(SongCanPlay(song.data(), song.size(), &why), why + "\n" + text);

  CSilentopl silent;
  auto player = std::make_unique<ChscPlayer>(&silent);
  FUZZ_CHECK(LoadSong(*player, song.data(), song.size()), text);
  for (int tick = 0; tick < 2000; ++tick) player->update();

  // The reader's path: the kit sizes the song by what play reaches.
  KitStart(song.data());
  FUZZ_CHECK(KitSounding(), text);
  std::int16_t audio[1024 * kMusicChannels];
  KitRender(audio, 1024);
  FUZZ_CHECK(KitTicks() >= 1);
  KitSilence();
  return 0;
}
