// The background music: one player object that plays one built-in song on an
// emulated OPL2 chip, driven by the audio device's clock.
#pragma once

#include <cstdint>

struct Player {
  const std::uint8_t *Song = nullptr;  // the attached song, played in place
  bool Playing = false;
};

// Constructs the player and opens the sound device; no device means silence.
void PlayerInit(Player &player);
// Attaches a song (stopping the sound first if it plays); does not start it.
void PlayerSelectSong(Player &player, const std::uint8_t *song);
// Starts the attached song from its first position; nothing if playing or no song.
void PlayerStart(Player &player);
// Stops the sound if it plays and finishes the player.
void PlayerDone(Player &player);
