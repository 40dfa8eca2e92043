// Renders a song to a WAV file through the reader's own player: the player
// object's operations on the offline output, so the same kit, chip and tick
// rule as the sound device's callback.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Ticks in one pass of song, up to where play wraps to position 0 (at most
// ten minutes' worth); 0 when the loader refuses it.
std::uint64_t PassTicks(const std::uint8_t *song);
// Frames (at the kit's rate) that ticks ticks take.
std::uint64_t FramesForTicks(std::uint64_t ticks);
// Plays song from its start for frames frames and returns the audio,
// kMusicChannels interleaved 16-bit samples per frame.
std::vector<std::int16_t> RenderSong(const std::uint8_t *song, std::uint64_t frames);
// A 16-bit PCM WAV file's bytes for audio at the kit's rate and channels.
std::string WavBytes(const std::vector<std::int16_t> &audio);
