#include "frontend_choice.h"

#include <string_view>

FrontendOptions TakeFrontendOptions(int &argc, char **argv) {
  FrontendOptions options;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string_view aspect;
    bool is_aspect = false;
    if (arg == "--window") {
      options.want_window = true;
    } else if (arg == "--terminal") {
      options.want_terminal = true;
    } else if (arg == "--aspect") {
      is_aspect = true;
      if (i + 1 < argc) aspect = argv[++i];
    } else if (arg.substr(0, 9) == "--aspect=") {
      is_aspect = true;
      aspect = arg.substr(9);
    } else {
      argv[kept++] = argv[i];
      continue;
    }
    if (is_aspect) {
      if (aspect == "4:3")
        options.crt_aspect = true;
      else if (aspect == "1:1")
        options.crt_aspect = false;
      else
        options.error = "--aspect takes 4:3 or 1:1";
    }
  }
  if (options.want_window && options.want_terminal) options.error = "--window and --terminal exclude each other";
  argc = kept;
  argv[argc] = nullptr;
  return options;
}

FrontendKind ChooseFrontend(const FrontendOptions &options, bool on_terminal, bool display_reachable) {
  if (options.want_window) return FrontendKind::kWindow;
  if (options.want_terminal || on_terminal) return FrontendKind::kTerminal;
  return display_reachable ? FrontendKind::kWindow : FrontendKind::kTerminal;
}
