#include "terminal_modes.h"

#include <algorithm>
#include <vector>

#include "console.h"

void MakeRaw(termios &modes) {
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | INPCK | PARMRK);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cflag = (modes.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
}

std::string ResizeRequest(int columns, int rows) {
  return "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
}

void AppendSizeMessage(int columns, int rows, std::string &out) {
  const std::string needed = "tavrin needs a terminal of at least " + std::to_string(kScreenColumns) + " x " +
                             std::to_string(kScreenRows);
  const std::string actual = "(this one is " + std::to_string(columns) + " x " + std::to_string(rows) + ")";
  std::vector<std::string> lines;
  if (static_cast<int>(needed.size() + 1 + actual.size()) <= columns)
    lines = {needed + " " + actual};
  else
    lines = {needed, actual};
  out += "\x1b[?2026h\x1b[0m\x1b[2J";
  const int first_row = std::max(0, (rows - static_cast<int>(lines.size())) / 2);
  for (std::size_t i = 0; i < lines.size() && first_row + static_cast<int>(i) < rows; ++i) {
    std::string line = lines[i].substr(0, static_cast<std::size_t>(std::max(columns, 0)));
    const int column = std::max(0, (columns - static_cast<int>(line.size())) / 2);
    out += "\x1b[" + std::to_string(first_row + i + 1) + ";" + std::to_string(column + 1) + "H" + line;
  }
  out += "\x1b[?2026l";
}
