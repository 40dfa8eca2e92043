// tavrin-shot: pictures of the reader's screens, drawn as the VGA draws them.
//
//   tavrin-shot [--scale N] [DATAFILE] MARKER -o OUT.png   the first screen of a section
//   tavrin-shot [--scale N] --menu [DATAFILE] -o OUT.png   the main menu as first painted
//   tavrin-shot [--scale N] --all [DATAFILE] -o DIR        every screen, and DIR/index.html
//
// Without DATAFILE it draws the issue the reader would read.
#include <getopt.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "data_files.h"
#include "magazine_format.h"
#include "output_file.h"
#include "program.h"
#include "quote.h"
#include "shot.h"

namespace {

constexpr const char *kProgram = "tavrin-shot";
constexpr const char *kSynopsis =
    "tavrin-shot [--scale N] ([DATAFILE] MARKER | --menu [DATAFILE] | --all [DATAFILE]) -o OUT";
constexpr int kMaxScale = 16;

constexpr const char *kHelp =
    "Usage: tavrin-shot [--scale N] [DATAFILE] MARKER -o OUT.png\n"
    "  or:  tavrin-shot [--scale N] --menu [DATAFILE] -o OUT.png\n"
    "  or:  tavrin-shot [--scale N] --all [DATAFILE] -o DIR\n"
    "\n"
    "Draws the reader's screens as the VGA draws them (80 x 25 cells of 9 x 16,\n"
    "720 x 400 pixels) into PNG files: the first screen of the section MARKER as\n"
    "the pager shows it, the main menu as the reader first paints it, or every\n"
    "screen of the issue in reading order with DIR/index.html to show them.\n"
    "Without DATAFILE: the issue the reader reads, ./tavrin.dat when there is one,\n"
    "otherwise the installed issue. A DATAFILE that is a directory means the\n"
    "tavrin.dat in it.\n"
    "\n"
    "      --menu          the main menu\n"
    "      --all           every screen, numbered, and a web page of them\n"
    "      --scale=N       every pixel N times over, 1 to 16 (default 1)\n"
    "  -o, --output=OUT    the PNG file, or the directory for --all\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and the licence and exit\n"
    "\n"
    "Exit status: 0 drawn, 1 the data file cannot be read or a picture written,\n"
    "or MARKER is no section the reader shows, 64 wrong command line.\n";

int UsageError(const std::string &line) {
  std::fprintf(stderr, "%s: %s\n%s", kProgram, line.c_str(), UsageHint(kProgram, kSynopsis).c_str());
  return kUsageExit;
}

int Fail(const std::string &message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  argv[0] = const_cast<char *>(kProgram);  // the messages name argv[0]: the name, not the path
  enum { kMenu = 256, kAll, kScale };
  const option long_options[] = {{"menu", no_argument, nullptr, kMenu},
                                 {"all", no_argument, nullptr, kAll},
                                 {"scale", required_argument, nullptr, kScale},
                                 {"output", required_argument, nullptr, 'o'},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, 'V'},
                                 {nullptr, 0, nullptr, 0}};
  int scale = 1;
  bool menu = false, all = false;
  std::optional<std::string> out;
  for (int c; (c = NextOption(argc, argv, "o:hV", long_options)) != -1;) {
    switch (c) {
      case kMenu: menu = true; break;
      case kAll: all = true; break;
      case kScale: {
        const char *end = optarg + std::strlen(optarg);
        int n = 0;
        const auto parsed = std::from_chars(optarg, end, n);
        if (parsed.ec != std::errc() || parsed.ptr != end || *optarg == '\0' || n < 1 || n > kMaxScale)
          return UsageError("invalid value " + Quoted(optarg) + " for --scale: a number from 1 to 16");
        scale = n;
        break;
      }
      case 'o': out = optarg; break;
      default: return EndWithCommonOption(c, kProgram, kHelp, kSynopsis);
    }
  }
  const std::vector<std::string> operands(argv + optind, argv + argc);
  if (menu && all) return UsageError("--menu and --all exclude each other");
  // The marker is the last operand; the data file, when given, comes before it.
  const std::size_t most = menu || all ? 1 : 2;
  if (!menu && !all && operands.empty()) return UsageError("a marker is needed");
  if (operands.size() > most) return UsageError("extra operand " + Quoted(operands[most]));
  if (!out || out->empty()) return UsageError("-o names no output");
  const std::string marker = menu ? std::string(kMenuMarker) : all ? std::string() : operands.back();
  std::optional<std::string> data_file;
  if (operands.size() == most) data_file = operands[0];
  if (data_file && data_file->empty()) return UsageError("the data file's name is empty");

  std::vector<Shot> shots;
  try {
    shots = ReadWholeIssue(ChooseDataFile(data_file).path);
  } catch (const std::exception &e) {
    return Fail(e.what());
  }

  std::string error;
  if (!all) {
    for (const Shot &shot : shots)
      if (shot.marker == marker) return WritePng(*out, shot.screen, scale, error) ? 0 : Fail(error);
    return Fail(Quoted(marker) + " is not a section the reader shows (the cover, the credits, the menu or a menu item)");
  }

  // Every picture and the page are written through the folder's descriptor,
  // under fresh names renamed into place: a folder made first by another
  // user (in /tmp, say) is refused, and a name planted in it is never followed.
  std::error_code made;
  if (const std::filesystem::path parent = std::filesystem::path(*out).parent_path(); !parent.empty())
    std::filesystem::create_directories(parent, made);
  const int folder = made ? -1 : OpenOwnFolder(*out, error);
  if (folder < 0) return Fail("cannot write into " + Quoted(*out) + ": " + (made ? made.message() : error));
  int number = 1;
  std::string failed;
  for (const Shot &shot : shots) {
    const std::string name = ShotFileName(number++, shot);
    if (!WritePngIn(folder, name, shot.screen, scale, error)) {
      failed = name;
      break;
    }
  }
  if (failed.empty()) {
    OutputFile index;
    const std::string html = IndexHtml(shots, scale);
    error = "a short write";
    if (!index.OpenIn(folder, "index.html", error) ||
        std::fwrite(html.data(), 1, html.size(), index.stream()) != html.size() || !index.Commit(error))
      failed = "index.html";
  }
  close(folder);
  if (failed.empty()) return 0;
  return Fail("cannot write " + Quoted((std::filesystem::path(*out) / failed).string()) + ": " + error);
}
