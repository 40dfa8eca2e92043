#include "program.h"

std::string_view PackageVersion() { return TAVRIN_VERSION; }

std::string VersionText(std::string_view program) {
  std::string text(program);
  if (program != "tavrin") text += " (tavrin)";
  text += " ";
  text += PackageVersion();
  text +=
      "\n"
      "Copyright (C) 2026 the tavrin developers\n"
      "License GPLv2+: GNU GPL version 2 or later <https://www.gnu.org/licenses/old-licenses/gpl-2.0.html>\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n";
  return text;
}

std::string UsageHint(std::string_view program, std::string_view synopsis) {
  std::string text = "Usage: ";
  text += synopsis;
  text += "\nTry '";
  text += program;
  text += " --help' for more information.\n";
  return text;
}
