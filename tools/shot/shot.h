// Pictures of the reader's screens: the whole issue read through the scripted
// front-end, in reading order, each screen as the reader shows it when it
// waits for a key, drawn through the VGA pixel renderer into PNG files.
#pragma once

#include <string>
#include <vector>

#include "frontend.h"

struct Shot {
  std::string marker;  // the section on view ("=Menu=" for the main menu)
  int page = 1;        // 1 for its first screen, then one more each PgDn
  ScreenState screen;
};

// Reads the data file's issue from the cover to the credits as a reader who
// pages through every section with PgDn: the cover's pages, the menu as first
// painted, each article in the order of the menu's ring from the Intro on,
// the credits. Runs the reader itself in a scratch directory of its own.
// Throws std::runtime_error when the data file cannot be read.
std::vector<Shot> ReadWholeIssue(const std::string &data_file);

// How many times PgDn turns the page of a section of that many lines.
int PageTurns(int line_count);

// The PNG of a screen at full size times scale, the cursor drawn, written to
// path, or to name inside the folder held open as folder (OpenOwnFolder).
// False when the file cannot be written, with "cannot write PATH: why" in
// error (only why from WritePngIn).
bool WritePng(const std::string &path, const ScreenState &screen, int scale, std::string &error);
bool WritePngIn(int folder, const std::string &name, const ScreenState &screen, int scale, std::string &error);

// A file name for the shot, numbered from 1 in reading order.
std::string ShotFileName(int number, const Shot &shot);
// What a person would call the shot: "Cover", "Menu", an article's title,
// "Credits", and the page.
std::string ShotCaption(const Shot &shot);
// A web page that shows the numbered pictures in order.
std::string IndexHtml(const std::vector<Shot> &shots, int scale);
