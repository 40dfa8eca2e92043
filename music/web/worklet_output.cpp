// The player's output in the browser. The kit (AdPlug's HSC player on the
// OPL2 emulator) runs in the page's audio worklet, in a WebAssembly module of
// its own, so that the reader's waits on the page's main thread never starve
// it; the reader only tells it which song to start and when to stop. The
// messages keep their order, so a stop is done before the next start.
#include <emscripten.h>

#include "player.h"
#include "songs.h"
#include "worklet_output.h"

// The page's side (web/page.js keeps Module.tavrinMusic). open makes the
// audio context, and the worklet behind it; what follows waits for it there.
EM_JS(void, music_open, (int volume), { Module.tavrinMusic.open(volume); });
EM_JS(void, music_start, (int song), { Module.tavrinMusic.start(song); });
EM_JS(void, music_stop, (), { Module.tavrinMusic.stop(); });
EM_JS(void, music_release, (), { Module.tavrinMusic.release(); });

namespace {

bool muted = false;
int volume = 100;

class Worklet final : public PlayerOutput {
 public:
  void Detect() override {
    if (muted || open_) return;
    music_open(volume);
    open_ = true;
  }
  // The worklet holds the same song table: the song goes by its number.
  void Start(const std::uint8_t *song) override {
    if (!open_) return;
    for (int number = 0; number < kSongCount; ++number)
      if (SongTableEntry(number).bytes == song) music_start(number);
    running_ = true;
  }
  void Stop() override {
    if (open_) music_stop();
    running_ = false;
  }
  void Release() override {
    if (running_) Stop();
    if (open_) music_release();
    open_ = false;
  }

 private:
  bool open_ = false;
  bool running_ = false;
};

Worklet worklet;

}  // namespace

void SetWorkletMusic(bool mute, int percent) {
  muted = mute;
  volume = percent;
}

PlayerOutput &DeviceOutput() { return worklet; }
