// tavrin-mkdat's core on any bytes, taken once as a UTF-8 section source and
// once as a data file to pad.
//
// Converting: an accepted source gives one CR LF line per source line and no
// byte the reader acts on; written back as the UTF-8 of its glyphs, it gives
// the same bytes again. A refusal names the source and a line and column in it.
// Padding: line ends and the order of lines stay; a line only gains blanks
// (after a colour code that restores black) at its end, never past 255
// characters; padding what is padded changes nothing.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cp437.h"
#include "fuzz_check.h"
#include "mkdat.h"

namespace {

std::vector<std::string_view> Split(std::string_view text, std::string_view end) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t at = text.find(end, start);
    lines.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return lines;
    start = at + end.size();
  }
}

void CheckConversion(std::string_view source) {
  std::string out;
  const std::vector<std::string> errors = ConvertSource("s.txt", source, out);
  if (!errors.empty()) {
    for (const std::string &e : errors) FUZZ_CHECK(e.rfind("s.txt:", 0) == 0, e);
    return;
  }
  // Source lines end at LF or CR LF; a last line without one still counts.
  std::size_t source_lines = static_cast<std::size_t>(std::count(source.begin(), source.end(), '\n'));
  if (!source.empty() && source.back() != '\n') ++source_lines;
  const std::vector<std::string_view> lines = Split(out, "\r\n");
  FUZZ_CHECK(lines.back().empty(), "no CR LF at the end");
  FUZZ_CHECK(lines.size() - 1 == source_lines,
             std::to_string(lines.size() - 1) + " lines for " + std::to_string(source_lines));
  std::string again;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    for (unsigned char c : lines[i]) {
      FUZZ_CHECK(c != 7 && c != 8 && c != 9 && c != 10 && c != 13 && c != 26, Escaped(lines[i]));
      again += Cp437Utf8(c);
    }
    again += '\n';
  }
  std::string out_again;
  FUZZ_CHECK(ConvertSource("s.txt", again, out_again).empty(), Escaped(again));
  FUZZ_CHECK(out_again == out, Escaped(out_again) + " for " + Escaped(out));
}

void CheckPadding(std::string_view data) {
  const std::string padded = PadPageSections(data);
  FUZZ_CHECK(PadPageSections(padded) == padded);
  const std::vector<std::string_view> before = Split(data, "\r\n"), after = Split(padded, "\r\n");
  FUZZ_CHECK(before.size() == after.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    const std::string_view was = before[i], now = after[i];
    FUZZ_CHECK(now.substr(0, was.size()) == was, Escaped(now) + " from " + Escaped(was));
    if (now.size() == was.size()) continue;
    FUZZ_CHECK(now.size() <= 255, Escaped(now));
    std::string_view added = now.substr(was.size());
    if (added.substr(0, 4) == "@X07") added.remove_prefix(4);
    FUZZ_CHECK(!added.empty() && added.find_first_not_of(' ') == std::string_view::npos,
               Escaped(now) + " from " + Escaped(was));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  CheckConversion(bytes);
  CheckPadding(bytes);
  return 0;
}
