// Placeholder until the music player lands: keeps the state rules, makes no sound.
#include "player.h"

#include "console.h"

void PlayerInit(Player &player) {
  player.Song = nullptr;
  player.Playing = false;
  WaitMs(30);
}

void PlayerSelectSong(Player &player, const std::uint8_t *song) {
  player.Playing = false;
  player.Song = song;
}

void PlayerStart(Player &player) {
  if (player.Playing || !player.Song) return;
  player.Playing = true;
}

void PlayerDone(Player &player) { player.Playing = false; }
