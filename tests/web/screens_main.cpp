// The native reader's screens for a course of keys, as the browser tests
// type them: the reader itself on the scripted front-end, in the directory
// given (which holds tavrin.dat), each screen it shows while it waits for a
// key written as OUT/NNN.png by tavrin-shot's PNG writer.
//
//   tavrin-test-screens DIR OUT KEY...     KEY: esc enter up down pgdn pgup or a character
#include <cstdio>
#include <filesystem>
#include <string>

#include "console.h"
#include "scripted.h"
#include "menu.h"
#include "player.h"
#include "shot.h"

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fputs("usage: tavrin-test-screens DIR OUT KEY...\n", stderr);
    return 64;
  }
  ScriptedFrontend front;
  front.frame_limit = 1;
  std::int64_t at = 5000;  // long after every fade
  for (int i = 3; i < argc; ++i, at += 5000) {
    const std::string key = argv[i];
    if (key == "esc") front.Type(KeyEvent{27, 0}, at);
    else if (key == "enter") front.Type(KeyEvent{13, 0}, at);
    else if (key == "up") front.Type(KeyEvent{0, kScanUp}, at);
    else if (key == "down") front.Type(KeyEvent{0, kScanDown}, at);
    else if (key == "pgdn") front.Type(KeyEvent{0, kScanPgDn}, at);
    else if (key == "pgup") front.Type(KeyEvent{0, kScanPgUp}, at);
    else if (key.size() == 1) front.Type(KeyEvent{static_cast<std::uint8_t>(key[0]), 0}, at);
    else {
      std::fprintf(stderr, "tavrin-test-screens: no key '%s'\n", key.c_str());
      return 64;
    }
  }
  const std::filesystem::path out = std::filesystem::absolute(argv[2]);
  std::filesystem::current_path(argv[1]);
  UsePlayerOutput(OfflineOutput());
  StartConsole(&front);
  RunReader();
  int number = 0;
  for (const ScreenState &screen : front.screens_at_key_waits) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.png", ++number);
    std::string error;
    if (!WritePng((out / name).string(), screen, 1, error)) {
      std::fprintf(stderr, "tavrin-test-screens: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
