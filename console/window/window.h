// The window front-end: the screen model drawn as the VGA draws it, in a
// window of its own (SDL2 video), and the window's keys as PC keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend.h"

struct WindowOptions {
  std::string title = "tavrin";
  // Show the 720 x 400 picture 4:3, as a CRT did, rather than in square pixels.
  bool crt_aspect = false;
};

// Whether a display can be reached: an X11 or Wayland display named in the
// environment, or an SDL video driver chosen there.
bool DisplayReachable();

// Opens the window at the largest whole-number scale of its picture that
// fits the desktop, and hangs its closing on the exit guard. When SDL's video
// cannot start, writes one line to standard error and returns nullptr.
// Closing the window ends the program with exit code 129, as SIGHUP does.
Frontend *OpenWindow(const WindowOptions &options);

// What the window shows now: the picture at its scale, without the
// letterbox, as 0x00RRGGBB pixels row after row. For tests.
struct WindowPicture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};
WindowPicture ReadWindowPicture();
// The name of the SDL renderer the window draws with ("software", "opengl",
// ...); empty without a window. For tests and benchmarks.
const char *WindowRendererName();
// How many frames the window has shown since it opened. For tests.
std::int64_t WindowFramesShown();
// Whether the window fills the screen (Alt+Enter). For tests.
bool WindowIsFullScreen();
