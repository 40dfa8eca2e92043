// tavrin-check's core on any bytes. Checked: the count of lines is the
// reader's (every CR before the first Ctrl-Z ends one, and a last line
// without one counts); the findings are in line order, each at line 0 or at a
// line of the file; no more sections are found than the reader asks for; and
// the report lines come out whole.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  const CheckResult result = CheckMagazine(bytes);

  const std::string_view text = bytes.substr(0, std::min(bytes.find('\x1a'), bytes.size()));
  const auto crs = std::count(text.begin(), text.end(), '\r');
  const bool open_last = !text.empty() && text.back() != '\r' &&
                         !(text.back() == '\n' && text.size() >= 2 && text[text.size() - 2] == '\r');
  FUZZ_CHECK(result.lines == crs + open_last,
             std::to_string(result.lines) + " lines for " + std::to_string(crs) + " CRs");

  const auto all_crs = std::count(bytes.begin(), bytes.end(), '\r');
  for (std::size_t i = 0; i < result.findings.size(); ++i) {
    const Finding &f = result.findings[i];
    FUZZ_CHECK(f.line >= 0 && f.line <= all_crs + 1, std::to_string(f.line));
    FUZZ_CHECK(i == 0 || result.findings[i - 1].line <= f.line);
    FUZZ_CHECK(!f.text.empty());
    const std::string line = FormatFinding("m.dat", f);
    FUZZ_CHECK(line.find('\n') == std::string::npos, line);
  }
  FUZZ_CHECK(result.sections_found >= 0 && result.sections_found <= 15);
  const std::string summary = FormatSummary("m.dat", result);
  FUZZ_CHECK(summary.find(std::to_string(result.lines) + " lines") != std::string::npos, summary);
  return 0;
}
