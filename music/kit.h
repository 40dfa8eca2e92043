// The HSC-Tracker kit: AdPlug's HSC player on one emulated OPL2 chip. The
// song advances by the audio it renders, 18.2 ticks per second of sound, so
// whoever pulls the audio (the sound device's callback, the render tool, a
// test) drives it; nothing else keeps time.
//
// One kit for the process, in static storage. KitStart and KitSilence must
// not run while KitRender does: the caller keeps them apart (the device lock).
#pragma once

#include <cstdint>

constexpr int kMusicRate = 44100;   // frames per second the chip renders
constexpr int kMusicChannels = 2;   // interleaved 16-bit samples per frame

// Sets the chip and the play state up for song from position 0, row 0: the
// next frame rendered is the first of row 0. A song the loader refuses, or
// one the player cannot play (SongCanPlay in song_bytes.h), leaves the kit
// silent.
void KitStart(const std::uint8_t *song);
// Resets the chip, which leaves it silent, and stops advancing the song.
void KitSilence();
// Whether a song is set up and advancing.
bool KitSounding();
// Scales what the chip puts out from now on, 0 to 100 per cent (100 at
// start: the chip's own samples).
void SetMusicVolume(int percent);
// Renders frames of audio into out (frames * kMusicChannels samples), running
// the song's ticks as their times come up. A silent kit renders the quiet chip.
void KitRender(std::int16_t *out, int frames);
// Ticks run since the last KitStart; safe to read from any thread.
std::uint64_t KitTicks();
