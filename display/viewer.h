// The article viewer: a text file of marked-up lines as a full-screen pager of
// 24 lines, entered and left behind palette fades.
#pragma once

#include <string>

// Shows the file until a quit key (Esc, Enter, "Q", "q"); returns with the
// screen faded out and cleared.
void ViewFile(const std::string &path);
