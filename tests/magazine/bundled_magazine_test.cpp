// The magazine that ships: clean by the checker, and exactly what mkdat
// builds from the section sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "check.h"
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

TEST(BundledMagazine, IsClean) {
  const fs::path data = kMagazine / "tavrin.dat";
  ASSERT_TRUE(fs::exists(data)) << data << " is missing: the bundled issue is part of the sources";
  const CheckResult result = CheckMagazine(ReadBytes(data.string()));
  std::string report;
  for (const Finding &f : result.findings) report += FormatFinding(data.string(), f) + "\n";
  EXPECT_TRUE(result.findings.empty()) << report;
  EXPECT_EQ(result.sections_found, 15);
}

TEST(BundledMagazine, IsWhatMkdatBuildsFromTheSections) {
  const fs::path data = kMagazine / "tavrin.dat";
  const auto sources = SectionSources();
  ASSERT_FALSE(sources.empty()) << "no section sources in " << kMagazine / "sections";
  ASSERT_TRUE(fs::exists(data)) << data << " is missing: the bundled issue is part of the sources";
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
