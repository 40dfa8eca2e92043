// The terminal front-end: presents the screen model on the controlling
// terminal and decodes its keys.
#pragma once

#include "frontend.h"

// Takes over the terminal (alternate screen, raw input, hidden cursor) and
// hangs its restore on the exit guard. When standard input or output is not
// a terminal, or the terminal cannot show the screen, writes one line to
// standard error and returns nullptr, touching nothing.
Frontend *OpenTerminal();
