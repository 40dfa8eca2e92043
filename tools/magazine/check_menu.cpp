/*
 * Replays the menu section on a console and judges characters by where they land. The constructor
 * starts the console; Paint must then get the lines from the top and in order, because cursor and
 * screen carry over from one call to the next. Within Paint a character that shows goes to Landed,
 * and NoteScroll follows every character and the line end. Once the screen has scrolled, scrolled_
 * keeps both quiet for the rest of the menu.
 */
#include "check_menu.h"

#include "console.h"
#include "frontend.h"
#include "magazine_format.h"

namespace checker {

namespace {

bool Blank(unsigned char glyph) { return glyph == ' ' || glyph == 0 || glyph == 0xFF; }

}  // namespace

MenuPainter::MenuPainter() { StartConsole(&front_); }

void MenuPainter::Paint(const std::vector<WrittenChar> &written, int number, const std::string &where,
                        Report &report) {
  const int width = static_cast<int>(written.size());
  // Equality is an error too: a line that fills the last column wraps, and its line end then moves
  // down one more row.
  if (width >= kScreenColumns)
    report.Error(number, Printf("menu line is %d columns wide; it wraps and pushes the rest "
                                "of the menu down a row",
                                width) +
                             where);
  bool reported_area = false;
  for (const WrittenChar &c : written) {
    // Read before WriteChar, which moves the cursor on.
    const int column = Screen().column, row = Screen().row;
    const std::int64_t scrolled_before = ScrolledRows();
    SetBackground(c.background);
    WriteChar(c.glyph);
    // A byte the screen acts on leaves no glyph; one that it shows stands
    // where the cursor was, moved up by a scroll it caused itself.
    const int now_row = row - static_cast<int>(ScrolledRows() - scrolled_before);
    const bool shown = now_row >= 1 && Screen().cells[now_row - 1][column - 1] == Cell{c.glyph, Screen().attribute};
    // Stands before NoteScroll so that the character causing the scroll is still judged by where
    // it was written.
    if (!scrolled_ && shown) Landed(c, column, row, number, where, report, reported_area);
    NoteScroll(scrolled_before, number, where, report);
  }
  // The line end can scroll the screen by itself, so it is measured apart from the characters.
  const std::int64_t scrolled_before = ScrolledRows();
  NewLine();
  NoteScroll(scrolled_before, number, where, report);
}

void MenuPainter::Landed(const WrittenChar &c, int column, int row, int number, const std::string &where,
                         Report &report, bool &reported_area) {
  if (row == 1 && column == 1 && !Blank(c.glyph))
    report.Warning(number,
                   "the menu draws a black block over column 1 of row 1 to hide the "
                   "cursor; the character there is lost" +
                       where);
  // The flag limits this to one error a line, given for the first character that would be lost.
  if (reported_area || row < kTitleTop || row > kTitleBottom || column < kTitleLeft || column > kTitleRight) return;
  if (Blank(c.glyph) && c.background == 0) return;
  reported_area = true;
  report.Error(number, Printf("column %d of the line lands on row %d, column %d: inside the "
                              "titles' area (rows %d-%d, columns %d-%d), which the titles cover",
                              c.column, row, column, kTitleTop, kTitleBottom, kTitleLeft, kTitleRight) +
                           where);
}

void MenuPainter::NoteScroll(std::int64_t scrolled_before, int number, const std::string &where, Report &report) {
  if (scrolled_ || ScrolledRows() == scrolled_before) return;
  scrolled_ = true;
  report.Error(number, Printf("the menu takes more than %d rows: going on from row %d here "
                              "scrolls the whole screen up",
                              kScreenRows - 1, kScreenRows) +
                           where);
}

}  // namespace checker
