// Renders a song to a WAV file through the reader's own player: the player
// object's operations on the offline output, so the same kit, chip and tick
// rule as the sound device's callback.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The most frames a 16-bit stereo WAV file holds: its sizes are 32-bit, and
// the RIFF size counts 36 header bytes besides the samples.
constexpr std::uint64_t kMaxWavFrames = (0xFFFFFFFFull - 36) / 4;  // 6 h 45 min at 44.1 kHz
// The frames RenderSong hands over at a time: what the sound device asks for.
constexpr int kRenderChunk = 1024;

// Ticks in one pass of song, up to where play wraps to position 0 (at most
// ten minutes' worth); 0 when the loader refuses it or the player cannot play it.
std::uint64_t PassTicks(const std::uint8_t *song);
// Frames (at the kit's rate) that ticks ticks take.
std::uint64_t FramesForTicks(std::uint64_t ticks);
// The frames that a --seconds value asks for: a finite number of seconds, at
// least one frame's worth and at most what a WAV file holds; nullopt with the
// reason in *why otherwise.
std::optional<std::uint64_t> FramesForSeconds(const std::string &text, std::string *why);

// Plays song from its start for frames frames and hands the audio to sink,
// at most kRenderChunk frames at a time (kMusicChannels interleaved 16-bit
// samples per frame). A sink that returns false stops the render; the result
// is false then.
using AudioSink = std::function<bool(const std::int16_t *samples, int frames)>;
bool RenderSong(const std::uint8_t *song, std::uint64_t frames, const AudioSink &sink);
// The 44 bytes that open a 16-bit PCM WAV file of frames frames at the kit's
// rate and channels; frames at most kMaxWavFrames.
std::string WavHeader(std::uint64_t frames);
// Writes song's first frames frames to the WAV file at path, a chunk at a
// time, so memory stays the same however long the render. False with the
// reason in *why when frames is past kMaxWavFrames or the file cannot be
// written (what was written by then stays).
bool WriteWav(const std::uint8_t *song, std::uint64_t frames, const std::string &path, std::string *why);

// Channels as a set: bit c stands for channel c (0-8).
using ChannelSet = unsigned;
constexpr ChannelSet kAllChannels = 0x1FF;
// A --solo or --mute value: channel numbers 0 to 8 separated by commas
// ("0,3,7"); nullopt with the reason in *why otherwise.
std::optional<ChannelSet> ParseChannels(const std::string &text, std::string *why);
// The size bytes of song with the notes of the channels in muted taken out of
// every stored pattern, padded with zeros to the largest song. Their
// instrument changes, key-offs and effects stay, so speed, jumps, breaks and
// every other channel play as before: the chip sums its channels, so what the
// song sounds like with a part left out, or a part alone, is that copy played.
std::vector<std::uint8_t> WithoutChannels(const std::uint8_t *song, std::size_t size, ChannelSet muted);
