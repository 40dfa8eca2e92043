#include "marked_line.h"

#include "console.h"
#include "text_file.h"

void WriteMarkedLine(const Line &line) {
  const std::size_t n = line.size();
  std::size_t p = 0;
  while (p < n) {
    const auto c = static_cast<unsigned char>(line[p]);
    if (c != '@') {
      WriteChar(c);
      p += 1;
    } else if (p + 1 == n) {
      // A lone "@" ends the line: nothing can follow it, so it is text.
      WriteChar(c);
      p += 1;
    } else if (line[p + 1] == 'X') {
      // A code cut short by the end of the line writes nothing; the line end
      // below undoes any colour it could have set.
      if (p + 3 >= n) break;
      const char background = line[p + 2], foreground = line[p + 3];
      if (background >= '0' && background <= '7') SetBackground(background - '0');
      if (foreground >= '0' && foreground <= '9') SetForeground(foreground - '0');
      if (foreground >= 'A' && foreground <= 'F') SetForeground(foreground - 'A' + 10);
      p += 4;
    } else {
      // "@" and the character after it are text; that character never opens
      // a code, so "@@X12" shows as it stands.
      WriteChar(c);
      WriteChar(static_cast<unsigned char>(line[p + 1]));
      p += 2;
    }
  }
  SetForeground(7);
  SetBackground(0);
  NewLine();
}

void PaintFile(const std::string &path) {
  TextFile file;
  OpenForReading(file, path);
  while (!AtEndOfFile(file)) WriteMarkedLine(ReadLine(file));
  Close(file);
}
