#include "program.h"

#include <cstdint>
#include <cstdio>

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

namespace {

// The length of the UTF-8 sequence that starts word[at], or 0 where none
// does (a stray continuation byte, an overlong form, a surrogate, a cut-off
// sequence).
std::size_t Utf8SequenceAt(std::string_view word, std::size_t at) {
  const auto byte = [&word](std::size_t i) { return static_cast<std::uint8_t>(word[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
  else return 0;
  if (at + length > word.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code >= 0x80 && code <= 0x9F) return 0;  // C1 controls: 0x9B is a CSI to a terminal
  return length;
}

}  // namespace

std::string Quoted(std::string_view word) {
  std::string text = "'";
  for (std::size_t at = 0; at < word.size();) {
    const auto lead = static_cast<std::uint8_t>(word[at]);
    const std::size_t length = Utf8SequenceAt(word, at);
    if (lead == '\\') {
      text += "\\\\";
    } else if (length == 0 || lead < 0x20 || lead == 0x7F) {
      constexpr char kDigits[] = "0123456789ABCDEF";
      text += "\\x";
      text += kDigits[lead >> 4];
      text += kDigits[lead & 0x0F];
    } else {
      text.append(word.substr(at, length));
      at += length;
      continue;
    }
    at += 1;
  }
  return text + "'";
}
