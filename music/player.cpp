#include "player.h"

#include "audio.h"
#include "console.h"
#include "exit_guard.h"
#include "kit.h"

namespace {

void SuspendMusic();
void ResumeMusic();

class SoundCard final : public PlayerKit {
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

class Offline final : public PlayerKit {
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

SoundCard sound_card;
Offline offline;
PlayerKit *kit = &sound_card;
PlayerKit *exit_kit = nullptr;  // the kit the exit hook releases

void SuspendMusic() { sound_card.Suspend(); }
void ResumeMusic() { sound_card.Resume(); }

void ReleaseAtExit() {
  PlayerKit *released = exit_kit;
  exit_kit = nullptr;
  if (released) released->Release();
}

}  // namespace

PlayerKit &SoundCardKit() { return sound_card; }
PlayerKit &OfflineKit() { return offline; }
void UsePlayerKit(PlayerKit &use) { kit = &use; }

void PlayerInit(Player &player) {
  player.Song = nullptr;
  player.Playing = false;
  kit->Detect();
  // Every way out of the program passes the exit guard; the music stops there
  // too when the normal end did not stop it.
  if (!exit_kit) AddExitHook(ReleaseAtExit);
  exit_kit = kit;
  WaitMs(30);
}

void PlayerSelectSong(Player &player, const std::uint8_t *song) {
  if (player.Playing) {
    kit->Stop();
    player.Playing = false;
  }
  player.Song = song;
}

void PlayerStart(Player &player) {
  if (player.Playing || !player.Song) return;
  kit->Start(player.Song);
  player.Playing = true;
}

void PlayerDone(Player &player) {
  if (!player.Playing) return;
  kit->Stop();
  player.Playing = false;
}
