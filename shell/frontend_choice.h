// Which front-end the reader shows itself on: the options that choose it,
// and the choice they make with what the process was started with.
#pragma once

#include <string>

enum class FrontendKind { kTerminal, kWindow };

struct FrontendOptions {
  bool want_window = false;    // --window
  bool want_terminal = false;  // --terminal
  bool crt_aspect = false;     // --aspect 4:3 (1:1, square pixels, is the default)
  std::string error;           // set when an option is given wrongly
};

// Reads --window, --terminal and --aspect 4:3|1:1 (also --aspect=...) and
// removes them from argv, keeping the other arguments in their order.
FrontendOptions TakeFrontendOptions(int &argc, char **argv);

// The terminal when asked for, or when started in one; the window when asked
// for, or when there is no terminal but a display. With neither, the terminal,
// which says why it cannot start.
FrontendKind ChooseFrontend(const FrontendOptions &options, bool on_terminal, bool display_reachable);
