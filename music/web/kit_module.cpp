// The kit as a WebAssembly module of its own, for the page's audio worklet
// (tavrin-audio.js): the worklet renders each quantum through these calls, on
// the audio thread, with nothing else in the module to wait for.
#include <adplug/adplug.h>
#include <emscripten.h>

#include <array>
#include <cstdint>

#include "kit.h"
#include "songs.h"

// AdPlug's player base reads the database pointer; defined here, unset, the
// linker keeps the HSC player and the chip and none of AdPlug's other players
// or its database.
CAdPlugDatabase *CAdPlug::database = nullptr;

namespace {
// The largest quantum a worklet renders at once.
constexpr int kMaxFrames = 4096;
std::array<std::int16_t, kMaxFrames * kMusicChannels> rendered;
}  // namespace

extern "C" {

// Song 0..4 of the song table from its start; any other number silences.
EMSCRIPTEN_KEEPALIVE void tavrin_kit_start(int song) {
  const SongEntry entry = SongTableEntry(song);
  if (entry.bytes)
    KitStart(entry.bytes);
  else
    KitSilence();
}
EMSCRIPTEN_KEEPALIVE void tavrin_kit_silence() { KitSilence(); }
EMSCRIPTEN_KEEPALIVE void tavrin_kit_volume(int percent) { SetMusicVolume(percent); }
// Renders frames (at most 4096) of interleaved stereo; where they are.
EMSCRIPTEN_KEEPALIVE const std::int16_t *tavrin_kit_render(int frames) {
  KitRender(rendered.data(), frames < kMaxFrames ? frames : kMaxFrames);
  return rendered.data();
}
}
