// The data file's named sections, copied into the scratch file to be shown
// or painted.
#pragma once

#include <string>

#include "text_lines.h"

inline const std::string kDataFileName = "tavrin.dat";
inline const std::string kScratchFileName = "$$$$$$$$.$$$";

// Extracts the section and shows it in the viewer.
void ShowSection(const Line &marker);
// Extracts the section and paints it from the cursor on.
void PaintSection(const Line &marker);
