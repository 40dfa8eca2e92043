// The sound card of this port: SDL2's audio device, fed from the kit on SDL's
// audio thread. Every call is harmless when no device could be opened.
#pragma once

#include <cstdint>

// Muted, the device is never opened: AudioOpen finds none.
void SetMusicMuted(bool muted);
// Opens the default device, paused (SDL prints nothing, nor does ALSA under
// it); false when there is none, and from then on silence.
bool AudioOpen();
// Whether a device is open.
bool AudioIsOpen();
// Keeps the callback out while held, so the kit can be changed safely.
void AudioLock();
void AudioUnlock();
// Lets the callback run: from here on the device pulls the music.
void AudioResume();
// Stops the callback: on return it is not running and will not run again
// until AudioResume.
void AudioPause();
// Pauses, closes the device and shuts SDL's audio down.
void AudioClose();
// The device's callback: fills bytes of stream with the kit's audio.
void AudioFill(void *unused, std::uint8_t *stream, int bytes);
// How often the callback has run; safe to read from any thread.
std::uint64_t AudioCallbacks();
