#include "shot.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "data_files.h"
#include "exit_guard.h"
#include "file_bytes.h"
#include "scripted.h"
#include "magazine_format.h"
#include "menu.h"
#include "output_file.h"
#include "palette.h"
#include "player.h"
#include "quote.h"
#include "sections.h"
#include "vga_pixels.h"
#include "viewer.h"

namespace {

constexpr std::int64_t kKeyGapMs = 5000;  // long after every fade
constexpr KeyEvent kEsc{27, 0}, kEnter{13, 0}, kDown{0, kScanDown}, kPgDn{0, kScanPgDn};

// The scratch directory the reader runs in, removed however the run ends.
PrivateDirectory scratch_dir;
void RemoveScratchDir() { RemovePrivateDirectory(scratch_dir, {kDataFileName, kScratchFileName}); }

// A regular file of bounded size, as the magazine tools read theirs: a FIFO
// or /dev/zero would block or never end.
std::string ReadAll(const std::string &path) {
  std::string bytes, why;
  if (!ReadFileBytes(path, bytes, why)) throw std::runtime_error("cannot read " + Quoted(path) + ": " + why);
  return bytes;
}

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace

int PageTurns(int line_count) {
  int turns = 0;
  for (std::int64_t offset = 0, next; (next = PageDownOffset(offset, line_count)) != offset; offset = next) ++turns;
  return turns;
}

std::vector<Shot> ReadWholeIssue(const std::string &data_file) {
  const std::string data = ReadAll(data_file);

  // The keys, and what the reader shows while it waits for each.
  ScriptedFrontend front;
  front.frame_limit = 1;
  std::vector<Shot> at_key;
  std::int64_t at = kKeyGapMs;
  auto type = [&](KeyEvent key, const std::string &marker, int page) {
    front.Type(key, at);
    at += kKeyGapMs;
    at_key.push_back(Shot{marker, page, ScreenState{}});
  };
  auto page_through = [&](std::string_view section, KeyEvent leave) {
    const std::string marker(section);
    const int turns = PageTurns(SectionLineCount(data, marker));
    for (int page = 1; page <= turns; ++page) type(kPgDn, marker, page);
    type(leave, marker, turns + 1);
  };
  const std::string menu(kMenuMarker);
  page_through(kCoverMarker, kEsc);
  // The menu opens with the item under its bar; Down turns the ring to the next.
  for (int step = 0, item = kBarEntry; step < kMenuItems; ++step, item = item % kMenuItems + 1) {
    if (item == kQuitItem) {
      type(kEnter, menu, 1);
      break;
    }
    type(kEnter, menu, 1);
    page_through(MenuMarker(item), kEsc);
    type(kDown, menu, 1);
  }
  page_through(kCreditsMarker, kEsc);

  // The reader's bare names, in a directory of the run's own that it enters
  // by its descriptor.
  std::string why;
  if (!MakePrivateDirectory(scratch_dir, why)) throw std::runtime_error("cannot make a scratch directory: " + why);
  AddExitHook(RemoveScratchDir);
  const int previous = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (previous < 0 || fchdir(scratch_dir.folder) != 0) throw std::runtime_error("cannot enter " + Quoted(scratch_dir.path));
  std::ofstream(kDataFileName, std::ios::binary) << data;

  UsePlayerOutput(OfflineOutput());  // silent: nothing pulls its sound
  StartConsole(&front);
  RunReader();

  const bool back = fchdir(previous) == 0;
  close(previous);
  RemoveScratchDir();
  if (!back) throw std::runtime_error("cannot go back to the folder it was started in");

  const std::vector<ScreenState> &waits = front.screens_at_key_waits;
  if (waits.size() != at_key.size()) throw std::runtime_error("the reader did not read the issue as expected");
  std::vector<Shot> shots;
  bool menu_taken = false;
  for (std::size_t i = 0; i < at_key.size(); ++i) {
    if (at_key[i].marker == menu) {
      if (menu_taken) continue;  // the menu as first painted, once
      menu_taken = true;
    }
    shots.push_back(Shot{at_key[i].marker, at_key[i].page, waits[i]});
  }
  return shots;
}

namespace {

// libpng reports a failure by a long jump back into this function, which
// then returns false; it holds nothing that would need destroying.
bool EncodePng(png_structp png, png_infop info, FILE *file, const std::vector<png_color> &table,
               const std::vector<png_byte> &indexed, int scale, std::vector<png_byte> &row) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(kImageWidth * scale), static_cast<png_uint_32>(kImageHeight * scale),
               8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, table.data(), static_cast<int>(table.size()));
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < kImageHeight; ++y) {
    for (int x = 0; x < kImageWidth; ++x)
      for (int k = 0; k < scale; ++k)
        row[static_cast<std::size_t>(x * scale + k)] = indexed[static_cast<std::size_t>(y * kImageWidth + x)];
    for (int k = 0; k < scale; ++k) png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

namespace {

// Opens the file (path, or name in folder) and writes the screen into it.
bool WriteScreenPng(OutputFile &file, const ScreenState &screen, int scale, std::string &error) {
  const std::vector<Rgb> image = DrawScreen(screen, true);
  // A screen has at most 16 colours: a palette image.
  std::vector<png_color> table;
  std::map<Rgb, png_byte> index;
  for (Rgb p : image)
    if (index.emplace(p, static_cast<png_byte>(table.size())).second)
      table.push_back(png_color{static_cast<png_byte>(p >> 16), static_cast<png_byte>(p >> 8), static_cast<png_byte>(p)});
  std::vector<png_byte> indexed(image.size());
  for (std::size_t i = 0; i < image.size(); ++i) indexed[i] = index[image[i]];
  std::vector<png_byte> row(static_cast<std::size_t>(kImageWidth * scale));

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info && EncodePng(png, info, file.stream(), table, indexed, scale, row);
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  if (!ok) error = "the picture could not be encoded";
  return ok && file.Commit(error);
}

}  // namespace

bool WritePng(const std::string &path, const ScreenState &screen, int scale, std::string &error) {
  OutputFile file;
  if (file.Open(path, error) && WriteScreenPng(file, screen, scale, error)) return true;
  error = "cannot write " + Quoted(path) + ": " + error;
  return false;
}

bool WritePngIn(int folder, const std::string &name, const ScreenState &screen, int scale, std::string &error) {
  OutputFile file;
  return file.OpenIn(folder, name, error) && WriteScreenPng(file, screen, scale, error);
}

std::string ShotFileName(int number, const Shot &shot) {
  std::string slug;
  for (char c : shot.marker) {
    if (c >= 'A' && c <= 'Z') slug.push_back(static_cast<char>(c - 'A' + 'a'));
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) slug.push_back(c);
    else if (c == '-' || c == '_') slug.push_back('-');
  }
  char name[64];
  if (shot.marker == kMenuMarker)
    std::snprintf(name, sizeof name, "%03d-menu.png", number);
  else
    std::snprintf(name, sizeof name, "%03d-%s-%d.png", number, slug.substr(0, 32).c_str(), shot.page);
  return name;
}

std::string ShotCaption(const Shot &shot) {
  if (shot.marker == kMenuMarker) return "Menu";
  std::string title = shot.marker == kCoverMarker ? "Cover" : shot.marker == kCreditsMarker ? "Credits" : shot.marker;
  for (int item = 1; item <= kMenuItems; ++item)
    if (MenuMarker(item) == shot.marker) title = Trimmed(MenuTitle(item));
  return title + ", page " + std::to_string(shot.page);
}

std::string IndexHtml(const std::vector<Shot> &shots, int scale) {
  auto escape = [](const std::string &text) {
    std::string out;
    for (char c : text) {
      if (c == '&') out += "&amp;";
      else if (c == '<') out += "&lt;";
      else if (c == '>') out += "&gt;";
      else if (c == '"') out += "&quot;";
      else out.push_back(c);
    }
    return out;
  };
  const std::string width = std::to_string(kImageWidth * scale), height = std::to_string(kImageHeight * scale);
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>TAVRIN issue #7, December 1993</title>\n"
      "<style>\n"
      "body { background: #000; color: #aaa; font-family: monospace; text-align: center; }\n"
      "img { image-rendering: pixelated; max-width: 100%; height: auto; }\n"
      "figure { margin: 2em auto; }\n"
      "</style>\n</head>\n<body>\n<h1>TAVRIN issue #7, December 1993</h1>\n";
  int number = 1;
  for (const Shot &shot : shots) {
    const std::string caption = escape(ShotCaption(shot));
    html += "<figure><img src=\"" + ShotFileName(number, shot) + "\" width=\"" + width + "\" height=\"" + height +
            "\" alt=\"" + caption + "\"><figcaption>" + caption + "</figcaption></figure>\n";
    ++number;
  }
  html += "</body>\n</html>\n";
  return html;
}
