// What the end-to-end script and the measuring scripts need of the
// magazine's format, so that they write no title or marker of their own:
//   titles        the menu's 13 titles, item 1 first, one a line
//   markers       the section each item shows, one a line (empty for QUIT)
//   course        the cover's, the menu's and the credits' markers
//   end           the line that ends a section
//   test-magazine a small data file with every section (test_magazine.h)
#include <cstring>
#include <iostream>

#include "magazine_format.h"
#include "test_magazine.h"

int main(int argc, char **argv) {
  const auto is = [&](const char *command) { return argc == 2 && !std::strcmp(argv[1], command); };
  if (is("titles")) {
    for (int item = 1; item <= kMenuItems; ++item) std::cout << MenuTitle(item) << "\n";
  } else if (is("markers")) {
    for (int item = 1; item <= kMenuItems; ++item) std::cout << MenuMarker(item) << "\n";
  } else if (is("course")) {
    std::cout << kCoverMarker << "\n" << kMenuMarker << "\n" << kCreditsMarker << "\n";
  } else if (is("end")) {
    std::cout << kEndMarker << "\n";
  } else if (is("test-magazine")) {
    std::cout << TestMagazine();
  } else {
    std::cerr << "usage: format_tool titles|markers|course|end|test-magazine\n";
    return 2;
  }
  return std::cout.flush() ? 0 : 1;
}
