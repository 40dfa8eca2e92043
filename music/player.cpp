#include "player.h"

#include <chrono>
#include <thread>

#include "audio.h"
#include "exit_guard.h"
#include "kit.h"

namespace {

void SuspendMusic();
void ResumeMusic();

class Device final : public PlayerOutput {
 public:
  void Detect() override {
    AudioOpen();
    if (!suspend_hooks_set_) AddSuspendHooks(SuspendMusic, ResumeMusic);
    suspend_hooks_set_ = true;
  }
  void Start(const std::uint8_t *song) override {
    AudioLock();
    KitStart(song);
    AudioUnlock();
    // Last: from here the callback runs on a kit that is wholly set up.
    AudioResume();
    running_ = true;
  }
  void Stop() override {
    AudioPause();
    KitSilence();
    running_ = false;
  }
  void Release() override {
    if (running_) Stop();
    AudioClose();
  }
  // While the program is stopped (Ctrl-Z) the device must not loop its buffer.
  void Suspend() {
    if (running_) AudioPause();
  }
  void Resume() {
    if (running_) AudioResume();
  }

 private:
  bool running_ = false;
  bool suspend_hooks_set_ = false;
};

class Offline final : public PlayerOutput {
 public:
  void Detect() override {}
  void Start(const std::uint8_t *song) override {
    KitStart(song);
    running_ = true;
  }
  void Stop() override {
    KitSilence();
    running_ = false;
  }
  void Release() override {
    if (running_) Stop();
  }

 private:
  bool running_ = false;
};

Device device;
Offline offline;
PlayerOutput *output = &device;
PlayerOutput *exit_output = nullptr;  // the output the exit hook releases

void SuspendMusic() { device.Suspend(); }
void ResumeMusic() { device.Resume(); }

void ReleaseAtExit() {
  PlayerOutput *released = exit_output;
  exit_output = nullptr;
  if (released) released->Release();
}

}  // namespace

PlayerOutput &DeviceOutput() { return device; }
PlayerOutput &OfflineOutput() { return offline; }
void UsePlayerOutput(PlayerOutput &use) { output = &use; }

void PlayerInit(Player &player) {
  player.Song = nullptr;
  player.Playing = false;
  output->Detect();
  // Every way out of the program passes the exit guard; the music stops there
  // too when the normal end did not stop it.
  if (!exit_output) AddExitHook(ReleaseAtExit);
  exit_output = output;
  // The DOS reader pauses 30 ms after the detection, and so does this one: a
  // plain sleep, as the music builds on nothing of the console. Keys typed
  // meanwhile wait in the terminal for the first read.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

void PlayerSelectSong(Player &player, const std::uint8_t *song) {
  if (player.Playing) {
    output->Stop();
    player.Playing = false;
  }
  player.Song = song;
}

void PlayerStart(Player &player) {
  if (player.Playing || !player.Song) return;
  output->Start(player.Song);
  player.Playing = true;
}

void PlayerDone(Player &player) {
  if (!player.Playing) return;
  output->Stop();
  player.Playing = false;
}
