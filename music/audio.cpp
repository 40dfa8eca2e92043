#include "audio.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include "kit.h"

namespace {

constexpr int kBufferFrames = 1024;  // 23 ms at 44.1 kHz

SDL_AudioDeviceID device = 0;
bool sdl_audio_up = false;

// ALSA reports a missing card on standard error by default; that would land
// on the reader's screen.
void QuietAlsa(const char *, int, const char *, int, const char *, ...) {}

}  // namespace

void AudioFill(void *, std::uint8_t *stream, int bytes) {
  KitRender(reinterpret_cast<std::int16_t *>(stream),
            bytes / static_cast<int>(sizeof(std::int16_t) * kMusicChannels));
}

bool AudioOpen() {
  if (device) return true;
  snd_lib_error_set_handler(QuietAlsa);
  // The terminal owns the signals; SDL must not take SIGINT or SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "tavrin");
  if (!sdl_audio_up) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    sdl_audio_up = true;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = kMusicRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = kMusicChannels;
  wanted.samples = kBufferFrames;
  wanted.callback = AudioFill;
  // No changes allowed: SDL converts to whatever the device wants, so the
  // kit always renders at its own rate.
  device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  return device != 0;
}

bool AudioIsOpen() { return device != 0; }

void AudioLock() {
  if (device) SDL_LockAudioDevice(device);
}

void AudioUnlock() {
  if (device) SDL_UnlockAudioDevice(device);
}

void AudioResume() {
  if (device) SDL_PauseAudioDevice(device, 0);
}

void AudioPause() {
  if (!device) return;
  SDL_PauseAudioDevice(device, 1);
  // A callback that began before the pause holds the lock until it ends.
  SDL_LockAudioDevice(device);
  SDL_UnlockAudioDevice(device);
}

void AudioClose() {
  AudioPause();
  if (device) SDL_CloseAudioDevice(device);
  device = 0;
  if (sdl_audio_up) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  sdl_audio_up = false;
}
