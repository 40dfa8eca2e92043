// tavrin-shot: pictures of the reader's screens, drawn as the VGA draws them.
//
//   tavrin-shot [--scale N] [DATAFILE] MARKER -o OUT.png   the first screen of a section
//   tavrin-shot [--scale N] --menu [DATAFILE] -o OUT.png   the main menu as first painted
//   tavrin-shot [--scale N] --all [DATAFILE] -o DIR        every screen, and DIR/index.html
//
// Without DATAFILE it draws the issue the reader would read.
#include <cstdio>
#include <exception>
#include <filesystem>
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

constexpr const char *kHelpHead =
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
    "\n";
constexpr const char *kHelpTail =
    "\n"
    "Exit status: 0 drawn, 1 the data file cannot be read or a picture written,\n"
    "or MARKER is no section the reader shows, 64 wrong command line.\n";

int UsageError(const std::string &line) { return ::UsageError(kProgram, kSynopsis, line); }

int Fail(const std::string &message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  int scale = 1;
  bool menu = false, all = false;
  std::optional<std::string> out;
  const auto flag = [](bool &field) {
    return [&field](const char *) {
      field = true;
      return std::string();
    };
  };
  const std::vector<OptionRow> rows = {
      {"menu", 0, nullptr, "the main menu", flag(menu)},
       {"all", 0, nullptr, "every screen, numbered, and a web page of them", flag(all)},
       {"scale", 0, "N", "every pixel N times over, 1 to 16 (default 1)",
        [&scale](const char *value) {
          const auto n = WholeNumberIn(value, 1, kMaxScale);
          if (!n) return std::string("a number from 1 to 16");
          scale = *n;
          return std::string();
        }},
       {"output", 'o', "OUT", "the PNG file, or the directory for --all", [&out](const char *value) {
          out = value;
          return std::string();
        }}};
  const ParsedCommandLine command = ParseOptions({argv, argv + argc}, kProgram, kSynopsis,
                                                 kHelpHead + OptionHelpLines(rows) + kHelpTail, rows);
  if (command.exit_code) return *command.exit_code;
  const std::vector<std::string> &operands = command.operands;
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
