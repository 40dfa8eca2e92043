#include "audio.h"

#include <SDL.h>
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include "kit.h"

namespace {

constexpr int kBufferFrames = 1024;  // 23 ms at 44.1 kHz

SDL_AudioDeviceID device = 0;
bool muted = false;
bool sdl_audio_up = false;
std::atomic<std::uint64_t> callbacks{0};

// Standard error is the reader's screen. ALSA reports a missing card there
// by default, and SDL logs its disk driver as "critical".
void QuietAlsa(const char *, int, const char *, int, const char *, ...) {}
void QuietSdl(void *, int, SDL_LogPriority, const char *) {}

// Some back-ends SDL may load (sndio, for one) write their complaints to
// standard error with no way to turn them off; they get /dev/null while the
// device opens, when nothing else of ours writes there.
class StderrMuted {
 public:
  StderrMuted() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~StderrMuted() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

}  // namespace

void AudioFill(void *, std::uint8_t *stream, int bytes) {
  callbacks.fetch_add(1, std::memory_order_relaxed);
  KitRender(reinterpret_cast<std::int16_t *>(stream),
            bytes / static_cast<int>(sizeof(std::int16_t) * kMusicChannels));
}

void SetMusicMuted(bool mute) { muted = mute; }

bool AudioOpen() {
  if (device) return true;
  if (muted) return false;
  snd_lib_error_set_handler(QuietAlsa);
  SDL_LogSetOutputFunction(QuietSdl, nullptr);
  StderrMuted muted;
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

std::uint64_t AudioCallbacks() { return callbacks.load(std::memory_order_relaxed); }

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
