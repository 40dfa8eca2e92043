// The data file's named sections, copied into the scratch file to be shown
// or painted.
#pragma once

#include <string>

#include <string_view>

#include "magazine_format.h"
#include "text_file.h"
#include "text_lines.h"

// The bare names, in the current directory: the files unless start-up
// chose others.
inline const std::string kDataFileName = "tavrin.dat";
inline const std::string kScratchFileName = "$$$$$$$$.$$$";

// Where the data file is read from and the scratch file written to.
void SetSectionFiles(const std::string &data_file, const FileName &scratch_file);
const std::string &DataFilePath();
const FileName &ScratchFilePath();

// The section search over any source of lines: hands take every line
// between the first line equal to the marker and the next end marker line.
// Both searches stop at the end of the text: a missing marker gives no line,
// a section without an end marker runs to the end.
template <class AtEnd, class ReadNext, class Take>
void ForEachSectionLine(const Line &marker, AtEnd at_end, ReadNext read, Take take) {
  bool found = false;
  while (!found && !at_end()) found = read() == marker;
  while (found && !at_end()) {
    Line line = read();
    if (line == kEndMarker) break;
    take(line);
  }
}

// The lines of a section in data file bytes, as the viewer counts them.
int SectionLineCount(std::string_view data, const Line &marker);

// Extracts the section and shows it in the viewer.
void ShowSection(const Line &marker);
// Extracts the section and paints it from the cursor on.
void PaintSection(const Line &marker);
