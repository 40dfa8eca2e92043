// The magazine as plain text, for a pager, grep, a screen reader or a braille
// display: the list of the menu's items, and a page's text in UTF-8 with its
// colour codes taken out. Neither needs the terminal, the sound device or
// the scratch file: the text is read from the data file straight.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What --list prints: the menu's thirteen items, one a line, number, title
// (without the blanks that centre it) and section marker.
std::string ItemList();

// A page that --text writes: its section and the line that heads it when
// several pages are written.
struct PlainPage {
  std::string_view marker;
  std::string heading;
};

// The pages ITEM names: a menu item by its number (1-13), a section by its
// marker (with or without the "="s, in any case: the cover and the credits
// too), an item by a word or a run of words of its title that no other title
// holds (in any case), or "all": the cover, every item with a page in the
// order the menu turns from where it opens, the credits. Empty when ITEM
// names none or more than one; why then says so in one line, ITEM quoted.
std::vector<PlainPage> PagesNamed(std::string_view item, std::string &why);

// One line of a page as it reads: its colour codes taken out, every other
// byte as its code page 437 glyph in UTF-8, trailing blanks dropped.
std::string PlainLine(std::string_view line);

// Writes the pages' text from the data file to standard output, by the
// reader's line rules and its section search. 0 when all was written; when
// the data file cannot be read or the output written, says why on standard
// error and gives the DOS error code of the failure, as the reader would end
// with (2: the file is missing, 5: not a regular file, 101: the disk is full).
int WritePlainText(const std::string &data_file, const std::vector<PlainPage> &pages);
