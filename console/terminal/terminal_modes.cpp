/*
 * Edits a termios record for raw input and builds escape strings for the caller to send, keeping
 * no state between calls. The size message is first wrapped into lines, then each line is placed
 * by its own cursor move.
 */
#include "terminal_modes.h"

#include <algorithm>

#include "console.h"

void MakeRaw(termios &modes) {
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | INPCK | PARMRK);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cflag = (modes.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  // A read returns as soon as one byte is there, with no timer.
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
}

// Rows go first in the sequence: 80 columns by 25 rows gives 8;25;80.
std::string ResizeRequest(int columns, int rows) {
  return "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
}

namespace {

std::string Size(int columns, int rows) { return std::to_string(columns) + " x " + std::to_string(rows); }

}  // namespace

std::vector<std::string> SizeMessageLines(int columns, int rows) {
  // A size is one word: "80 x" must not end a line with "25" on the next,
  // unless the size alone is wider than the terminal.
  std::vector<std::string> words = {
      Size(kScreenColumns, kScreenRows), "needed,", "this", "terminal", "is", Size(columns, rows) + ".",
      "Enlarge", "it,", "or", "press", "q", "to", "leave."};
  // At width 0 the cutting loop below would erase nothing and never end.
  const std::size_t width = static_cast<std::size_t>(std::max(columns, 1));
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string word = words[i];
    if (!line.empty() && line.size() + 1 + word.size() <= width) {
      line += " " + word;
      continue;
    }
    // At width 5, "80 x 25" splits at its last blank that fits, into "80 x" and "25".
    if (const std::size_t blank = word.rfind(' ', width); word.size() > width && blank != std::string::npos) {
      words.insert(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, word.substr(blank + 1));
      words[i] = word.substr(0, blank);
      // Takes the shortened word again; at i = 0 the unsigned wrap is undone by ++i.
      --i;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    // A word wider than the terminal is cut where it must be.
    for (; word.size() > width; word.erase(0, width)) lines.push_back(word.substr(0, width));
    line = word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void AppendSizeMessage(int columns, int rows, bool synchronized, std::string &out) {
  const std::vector<std::string> lines = SizeMessageLines(columns, rows);
  if (synchronized) out += kBeginFrame;
  // Attributes are reset first, since an erase may fill with the current background.
  out += "\x1b[0m\x1b[2J";
  // With too few rows the last lines are dropped.
  const int shown = std::min(static_cast<int>(lines.size()), std::max(rows, 0));
  const int first_row = (std::max(rows, 0) - shown) / 2;
  for (int i = 0; i < shown; ++i) {
    const std::string &line = lines[static_cast<std::size_t>(i)];
    const int column = std::max(0, (columns - static_cast<int>(line.size())) / 2);
    out += "\x1b[" + std::to_string(first_row + i + 1) + ";" + std::to_string(column + 1) + "H" + line;
  }
  if (synchronized) out += kEndFrame;
}
