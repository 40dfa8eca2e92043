#include "quote.h"

#include <cstdio>

#include "utf8.h"

namespace {

// The length of the printable UTF-8 character at text[at], or 0 when the
// byte there must be escaped: a control byte, DEL, a C1 control (U+0080 to
// U+009F), or a byte of no valid sequence (overlong forms, surrogates and
// anything past U+10FFFF included).
std::size_t PrintableLength(std::string_view text, std::size_t at) {
  const Utf8Char c = DecodeUtf8(text, at);
  if (!c.valid || c.character < 0x20 || (c.character >= 0x7F && c.character <= 0x9F)) return 0;
  return static_cast<std::size_t>(c.length);
}

// Inside $'...' as the shell writes it; bare, as \xNN (the form
// tavrin-check's findings have always quoted a file's bytes in).
void AppendEscape(std::string &out, unsigned char c, bool bare) {
  if (bare) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
    return;
  }
  switch (c) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    }
  }
}

// A word the shell takes as it stands.
bool PlainWord(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("+,-./:=@_%^").find(c) != std::string_view::npos ||
                       static_cast<unsigned char>(c) >= 0x80;
    if (!plain) return false;
  }
  return true;
}

}  // namespace

std::string Quoted(std::string_view text, Quoting quoting) {
  bool all_printable = true;
  for (std::size_t at = 0; at < text.size() && all_printable;) {
    const std::size_t n = PrintableLength(text, at);
    all_printable = n != 0;
    at += n;
  }
  if (quoting == Quoting::kWhenNeeded && all_printable && PlainWord(text)) return std::string(text);

  std::string out;
  if (quoting == Quoting::kEscapesOnly) {
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t n = PrintableLength(text, at);
      if (n == 0) {
        AppendEscape(out, static_cast<unsigned char>(text[at++]), true);
      } else {
        out.append(text, at, n);
        at += n;
      }
    }
    return out;
  }

  // Runs of printable text in '...', runs of escapes in $'...', side by
  // side as the shell joins them; a quote inside closes, escapes and opens.
  enum { kNone, kQuoted, kEscapes } open = kNone;
  out += '\'';
  open = kQuoted;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = PrintableLength(text, at);
    if (n == 0) {
      if (open != kEscapes) out += open == kQuoted ? "'$'" : "$'";
      open = kEscapes;
      AppendEscape(out, static_cast<unsigned char>(text[at++]), false);
      continue;
    }
    if (open == kEscapes) out += "''";
    open = kQuoted;
    if (n == 1 && text[at] == '\'') {
      out += "'\\''";
    } else {
      out.append(text, at, n);
    }
    at += n;
  }
  out += '\'';
  return out;
}
