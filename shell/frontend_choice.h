// Which front-end the reader shows itself on.
#pragma once

enum class FrontendKind { kTerminal, kWindow };

// The window when asked for (--window), or when there is no terminal but a
// display; the terminal when asked for (--terminal), or when started in one.
// With neither, the terminal, which says why it cannot start.
FrontendKind ChooseFrontend(bool want_window, bool want_terminal, bool on_terminal, bool display_reachable);
