// tavrin-shot: pictures of the reader's screens, drawn as the VGA draws them.
//
//   tavrin-shot [--scale N] DATAFILE MARKER -o OUT.png   the first screen of a section
//   tavrin-shot [--scale N] --menu DATAFILE -o OUT.png   the main menu as first painted
//   tavrin-shot [--scale N] --all DATAFILE -o DIR        every screen, and DIR/index.html
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shot.h"

namespace {

int Usage() {
  std::fputs(
      "usage: tavrin-shot [--scale N] DATAFILE MARKER -o OUT.png\n"
      "       tavrin-shot [--scale N] --menu DATAFILE -o OUT.png\n"
      "       tavrin-shot [--scale N] --all DATAFILE -o DIR\n",
      stderr);
  return 2;
}

int Fail(const std::string &message) {
  std::fprintf(stderr, "tavrin-shot: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  int scale = 1;
  bool menu = false, all = false;
  std::string out;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--scale" && i + 1 < argc) {
      char *end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || value < 1 || value > 16) {
        std::fputs("tavrin-shot: --scale takes a whole number from 1 to 16\n", stderr);
        return 2;
      }
      scale = static_cast<int>(value);
    } else if (arg == "--menu") {
      menu = true;
    } else if (arg == "--all") {
      all = true;
    } else if (arg == "-o" && i + 1 < argc) {
      out = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else if (arg.rfind("--", 0) != 0) {
      positional.push_back(arg);
    } else {
      return Usage();
    }
  }
  const std::size_t wanted = menu || all ? 1 : 2;
  if ((menu && all) || out.empty() || positional.size() != wanted) return Usage();
  const std::string marker = menu ? "=Menu=" : all ? "" : positional[1];

  std::vector<Shot> shots;
  try {
    shots = ReadWholeIssue(positional[0]);
  } catch (const std::exception &e) {
    return Fail(e.what());
  }

  std::string error;
  if (!all) {
    for (const Shot &shot : shots)
      if (shot.marker == marker) {
        if (!WritePng(out, shot.screen, scale, error)) return Fail(error);
        return 0;
      }
    return Fail(marker + " is not a section the reader shows (the cover, the credits, the menu or a menu item)");
  }

  std::error_code made;
  std::filesystem::create_directories(out, made);
  if (made) return Fail("cannot make " + out + ": " + made.message());
  int number = 1;
  for (const Shot &shot : shots) {
    if (!WritePng((std::filesystem::path(out) / ShotFileName(number, shot)).string(), shot.screen, scale, error))
      return Fail(error);
    ++number;
  }
  std::ofstream index(std::filesystem::path(out) / "index.html", std::ios::binary);
  index << IndexHtml(shots, scale);
  if (!index.flush()) return Fail("cannot write " + out + "/index.html");
  return 0;
}
