// The data file's named sections, copied into the scratch file to be shown
// or painted.
#pragma once

#include <string>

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

// Extracts the section and shows it in the viewer.
void ShowSection(const Line &marker);
// Extracts the section and paints it from the cursor on.
void PaintSection(const Line &marker);
