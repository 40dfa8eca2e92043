#include "program.h"

#include <cstdint>
#include <cstdio>

#include "utf8.h"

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

int EndWithCommonOption(int option, std::string_view program, std::string_view help, std::string_view synopsis) {
  if (option == 'h' || option == 'V') {
    const std::string text = option == 'h' ? std::string(help) : VersionText(program);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  const std::string hint = UsageHint(program, synopsis);
  std::fwrite(hint.data(), 1, hint.size(), stderr);
  return kUsageExit;
}

std::string Quoted(std::string_view word) {
  std::string text = "'";
  for (std::size_t at = 0; at < word.size();) {
    const auto lead = static_cast<std::uint8_t>(word[at]);
    const Utf8Char c = DecodeUtf8(word, at);
    // C1 controls too: 0x9B is a CSI to a terminal.
    const bool control = c.character < 0x20 || c.character == 0x7F || (c.character >= 0x80 && c.character <= 0x9F);
    if (lead == '\\') {
      text += "\\\\";
    } else if (!c.valid || control) {
      constexpr char kDigits[] = "0123456789ABCDEF";
      text += "\\x";
      text += kDigits[lead >> 4];
      text += kDigits[lead & 0x0F];
    } else {
      text.append(word.substr(at, static_cast<std::size_t>(c.length)));
      at += static_cast<std::size_t>(c.length);
      continue;
    }
    at += 1;
  }
  return text + "'";
}
