#include "frontend_choice.h"

FrontendKind ChooseFrontend(bool want_window, bool want_terminal, bool on_terminal, bool display_reachable) {
  if (want_window) return FrontendKind::kWindow;
  if (want_terminal || on_terminal) return FrontendKind::kTerminal;
  return display_reachable ? FrontendKind::kWindow : FrontendKind::kTerminal;
}
