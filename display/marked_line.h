// Marked-up lines: text with colour codes "@X" + background + foreground.
#pragma once

#include <string>

#include "text_file.h"
#include "text_lines.h"

// Writes the line at the cursor, obeying its colour codes, then restores
// foreground 7 on background 0 and ends the line.
void WriteMarkedLine(const Line &line);
// Writes every line of a file through WriteMarkedLine, from the cursor on.
void PaintFile(const FileName &path);
