#include "player.h"

#include <chrono>
#include <thread>

#include "exit_guard.h"

namespace {

PlayerOutput *output = nullptr;       // DeviceOutput until UsePlayerOutput
PlayerOutput *exit_output = nullptr;  // the output the exit hook releases

PlayerOutput &Output() { return output ? *output : DeviceOutput(); }

void ReleaseAtExit() {
  PlayerOutput *released = exit_output;
  exit_output = nullptr;
  if (released) released->Release();
}

}  // namespace

void UsePlayerOutput(PlayerOutput &use) { output = &use; }

void PlayerInit(Player &player) {
  player.Song = nullptr;
  player.Playing = false;
  Output().Detect();
  // Every way out of the program passes the exit guard; the music stops there
  // too when the normal end did not stop it.
  if (!exit_output) AddExitHook(ReleaseAtExit);
  exit_output = &Output();
  // The DOS reader pauses 30 ms after the detection, and so does this one: a
  // plain sleep, as the music builds on nothing of the console. Keys typed
  // meanwhile wait in the terminal for the first read.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

void PlayerSelectSong(Player &player, const std::uint8_t *song) {
  if (player.Playing) {
    Output().Stop();
    player.Playing = false;
  }
  player.Song = song;
}

void PlayerStart(Player &player) {
  if (player.Playing || !player.Song) return;
  Output().Start(player.Song);
  player.Playing = true;
}

void PlayerDone(Player &player) {
  if (!player.Playing) return;
  Output().Stop();
  player.Playing = false;
}
