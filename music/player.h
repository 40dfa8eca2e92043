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

// Where the four operations send the kit's music (kit.h): a sound device whose
// callback runs the kit's ticks, or nowhere, the caller pulling the audio.
class PlayerOutput {
 public:
  virtual ~PlayerOutput() = default;
  // Looks for the sound device; what it finds is not reported.
  virtual void Detect() = 0;
  // Sets the kit up for song, then lets the ticks run.
  virtual void Start(const std::uint8_t *song) = 0;
  // Stops the ticks (none is running on return), then silences the chip.
  virtual void Stop() = 0;
  // On the way out of the program: stops if still playing, gives the device back.
  virtual void Release() = 0;
};

// The reader's output, the sound device: natively SDL's audio device, whose
// callback is the tick handler (outputs.cpp); in the browser the page's audio
// worklet, which runs a kit of its own (web/worklet_output.cpp).
PlayerOutput &DeviceOutput();
// No device: the song advances only as audio is pulled with KitRender
// (kit.h). For the render tool and tests; native only.
PlayerOutput &OfflineOutput();
// Makes the four operations drive output from now on (DeviceOutput at start).
void UsePlayerOutput(PlayerOutput &output);
