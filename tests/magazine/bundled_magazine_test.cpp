// The magazine that ships: clean by the checker, and exactly what mkdat
// builds from the section sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "check.h"
#include "magazine_format.h"
#include "mkdat.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

const fs::path kMagazine = fs::path(TAVRIN_SOURCE_DIR) / "magazine";

std::vector<fs::path> SectionSources() {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto &entry : fs::directory_iterator(kMagazine / "sections", error))
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Frame corners of today's art that miss their sides, waiting for the art
// to be redrawn: each is tolerated only where it stands now, as a warning
// about a frame corner on that line of that section. Any other finding, a
// frame one elsewhere included, fails the test.
struct KnownFinding {
  std::string_view marker;
  int section_line;
};
constexpr KnownFinding kKnownFrameFindings[] = {
    {kMenuMarker, 8},  // the CONTENTS frame: its top-right corner is one column left of its side
};

bool Known(const Finding &f) {
  if (f.severity != Severity::kWarning || f.text.rfind("frame corner ", 0) != 0) return false;
  for (const KnownFinding &known : kKnownFrameFindings) {
    const std::string where =
        " [" + std::string(known.marker) + " line " + std::to_string(known.section_line) + "]";
    if (f.text.ends_with(where)) return true;
  }
  return false;
}

TEST(BundledMagazine, IsClean) {
  const fs::path data = kMagazine / "tavrin.dat";
  if (!fs::exists(data)) GTEST_SKIP() << data << " is not built yet";
  const CheckResult result = CheckMagazine(ReadBytes(data.string()));
  std::string report, known;
  for (const Finding &f : result.findings)
    (Known(f) ? known : report) += FormatFinding(data.string(), f) + "\n";
  EXPECT_TRUE(report.empty()) << report;
  if (!known.empty()) std::cout << "known, waiting for the art to be redrawn:\n" << known;
  EXPECT_EQ(result.sections_found, 15);
}

TEST(BundledMagazine, IsWhatMkdatBuildsFromTheSections) {
  const fs::path data = kMagazine / "tavrin.dat";
  const auto sources = SectionSources();
  if (sources.empty() || !fs::exists(data)) GTEST_SKIP() << "no sections or no tavrin.dat yet";
  std::string built;
  std::vector<std::string> errors;
  for (const fs::path &source : sources) {
    const auto more = ConvertSource(source.filename().string(), ReadBytes(source.string()), built);
    errors.insert(errors.end(), more.begin(), more.end());
  }
  ASSERT_TRUE(errors.empty()) << errors.front();
  built = PadPageSections(built);
  EXPECT_TRUE(built == ReadBytes(data.string()))
      << "magazine/tavrin.dat is out of date: cmake --build build --target magazine";
}

}  // namespace
