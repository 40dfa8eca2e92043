// The canvas front-end of the web edition: the screen model drawn as the VGA
// draws it into the page's canvas, the page's keys as PC keys, the waits as
// the page's timers. The page's script (web/) sizes the canvas, queues the
// keys and shows the page's end.
#pragma once

#include "frontend.h"

struct CanvasOptions {
  // Show the 720 x 400 picture 4:3, as a CRT did, rather than in square pixels.
  bool crt_aspect = false;
};

// Takes the page's canvas and keys. Never fails: the page has both.
Frontend *OpenCanvas(const CanvasOptions &options);

// The end of the reader in a page, whose process cannot end: tells the page
// that the magazine closed with this status (the page then shows what the
// reader wrote, and how to start again), and waits for ever without holding
// the page. For SetProcessEnd.
[[noreturn]] void EndInPage(int code);
