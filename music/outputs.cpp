// The native outputs of the player: SDL's audio device, whose callback runs
// the kit, and the offline one that only the caller's pulls advance.
#include "audio.h"
#include "exit_guard.h"
#include "kit.h"
#include "player.h"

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

void SuspendMusic() { device.Suspend(); }
void ResumeMusic() { device.Resume(); }

}  // namespace

PlayerOutput &DeviceOutput() { return device; }
PlayerOutput &OfflineOutput() { return offline; }
