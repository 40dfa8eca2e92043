#include "mkdat.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "cp437.h"
#include "colour_codes.h"
#include "magazine_format.h"
#include "quote.h"
#include "text_lines.h"
#include "utf8.h"

namespace {

std::string CodePoint(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  return buffer;
}

// Plain ASCII for the typographic characters that editors put in by habit.
const char *AsciiFor(char32_t c) {
  switch (c) {
    case U'\u2018':
    case U'\u2019':
    case U'\u201A':
    case U'\u2032':
      return "'";
    case U'\u201C':
    case U'\u201D':
    case U'\u201E':
    case U'\u2033':
      return "\"";
    case U'\u2010':
    case U'\u2011':
    case U'\u2012':
    case U'\u2013':
    case U'\u2014':
    case U'\u2212':
      return "-";
    case U'\u2026':
      return "...";
    default:
      return nullptr;
  }
}

// Bytes that the reader's screen acts on instead of showing their glyph, or
// that end a line or the text when the reader cuts the file into lines.
const char *ControlByteName(int byte) {
  switch (byte) {
    case 7:
      return "a beep";
    case 8:
      return "a backspace";
    case 9:
      return "a TAB";
    case 10:
      return "a line feed";
    case 13:
      return "a line end";
    case 26:
      return "the end of the text";
    default:
      return nullptr;
  }
}

// Why the character cannot stand in the data file, or empty if it can; sets byte otherwise.
std::string Refusal(char32_t c, int &byte) {
  if (c == U'\t') return "a TAB (U+0009): use spaces";
  if (c == U'\uFEFF') return "a byte order mark (U+FEFF): save the file without one";
  if (c < 0x20 || (c >= 0x7F && c < 0xA0))
    return "control character " + CodePoint(c) + " has no place in a page";
  byte = UnicodeToCp437(c);
  if (byte < 0) {
    std::string why = CodePoint(c) + " '" + EncodeUtf8(c) + "' has no code page 437 glyph";
    if (const char *ascii = AsciiFor(c)) why += std::string("; write ") + ascii + " instead";
    return why;
  }
  if (const char *name = ControlByteName(byte)) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer,
                  "%s '%s' is byte %d in code page 437, which the reader takes for %s",
                  CodePoint(c).c_str(), EncodeUtf8(c).c_str(), byte, name);
    return buffer;
  }
  return {};
}

}  // namespace

std::vector<std::string> ConvertSource(std::string_view name, std::string_view utf8,
                                       std::string &out) {
  std::vector<std::string> errors;
  const auto refuse = [&](int line, int column, const std::string &why) {
    errors.push_back(Quoted(name, Quoting::kWhenNeeded) + ":" + std::to_string(line) + ":" + std::to_string(column) +
                     ": error: " + why);
  };
  int line = 1, column = 1;
  bool line_open = false;  // characters written since the last line end
  std::size_t i = 0;
  while (i < utf8.size()) {
    if (utf8[i] == '\n' || (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')) {
      i += utf8[i] == '\r' ? 2 : 1;
      out += "\r\n";
      ++line, column = 1, line_open = false;
      continue;
    }
    line_open = true;
    const Utf8Char d = DecodeUtf8(utf8, i);
    if (!d.valid) {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "byte 0x%02X is not UTF-8",
                    static_cast<unsigned char>(utf8[i]));
      refuse(line, column, buffer);
    } else if (d.character == U'\r') {
      refuse(line, column, "a CR (U+000D) that does not end the line");
    } else if (d.character >= 0x20 && d.character < 0x7F) {
      out += static_cast<char>(d.character);
    } else {
      int byte = -1;
      const std::string why = Refusal(d.character, byte);
      if (why.empty())
        out += static_cast<char>(byte);
      else
        refuse(line, column, why);
    }
    i += d.length;
    ++column;
  }
  if (line_open) out += "\r\n";
  return errors;
}

std::string PadPageLine(std::string_view line) {
  // Columns and background as the reader's line writer counts and sets them.
  int columns = 0, background = 0;
  bool lone_at = false, cut_short = false;
  WalkMarkedLine(line, [&](const MarkupPiece &piece) {
    columns += piece.Columns();
    if (piece.kind == MarkupPiece::Kind::kCode && piece.background >= 0)
      background = piece.background;
    lone_at = piece.kind == MarkupPiece::Kind::kLoneAt;
    cut_short = piece.kind == MarkupPiece::Kind::kCutShort;
  });
  if (cut_short) return std::string(line);  // blanks would complete the code
  if (columns >= kPageWidth) return std::string(line);
  const bool reset = background != 0;
  if (reset && lone_at) return std::string(line);  // "@@X07" would show as text
  const std::size_t room =
      kMaxLineLength - std::min(line.size() + (reset ? 4 : 0), kMaxLineLength);
  const std::size_t blanks = std::min<std::size_t>(kPageWidth - columns, room);
  if (blanks == 0) return std::string(line);
  std::string padded(line);
  if (reset) padded += "@X07";
  padded.append(blanks, ' ');
  return padded;
}

std::string PadPageSections(std::string_view data) {
  enum class In { kNothing, kPage, kMenu } in = In::kNothing;
  std::string out;
  out.reserve(data.size() + data.size() / 2);
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t end = data.find("\r\n", start);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = data.size();
    const std::string_view line = data.substr(start, end - start);
    const bool marker =
        std::find(kReaderMarkers.begin(), kReaderMarkers.end(), line) != kReaderMarkers.end();
    if (line == kEndMarker) {
      in = In::kNothing;
      out += line;
    } else if (marker) {
      // The reader may start that section here even inside another one; a
      // menu runs to its end marker whatever markers stand in it.
      if (in != In::kMenu) in = line == kMenuMarker ? In::kMenu : In::kPage;
      out += line;
    } else if (in == In::kPage) {
      out += PadPageLine(line);
    } else {
      out += line;
    }
    if (ended) out += "\r\n";
    start = ended ? end + 2 : end;
  }
  return out;
}
