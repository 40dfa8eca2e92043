#include "marked_line.h"

#include "colour_codes.h"
#include "console.h"
#include "text_file.h"

void WriteMarkedLine(const Line &line) {
  WalkMarkedLine(line, [](const MarkupPiece &piece) {
    switch (piece.kind) {
      case MarkupPiece::Kind::kCode:
        if (piece.background >= 0) SetBackground(piece.background);
        if (piece.foreground >= 0) SetForeground(piece.foreground);
        break;
      case MarkupPiece::Kind::kCutShort:
        break;
      default:
        WriteText(piece.text);
    }
  });
  SetForeground(7);
  SetBackground(0);
  NewLine();
}

void PaintFile(const FileName &path) {
  TextFile file;
  OpenForReading(file, path);
  while (!AtEndOfFile(file)) WriteMarkedLine(ReadLine(file));
  Close(file);
}
