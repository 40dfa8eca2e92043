// Placeholder until the terminal front-end lands.
#include "terminal.h"

#include <unistd.h>

#include <cstdio>

Frontend *OpenTerminal() {
  std::fputs("tavrin: the terminal front-end is not built yet\n", stderr);
  return nullptr;
}
