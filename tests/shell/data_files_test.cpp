// Where the reader looks for its magazine, in a scratch home and scratch XDG
// directories, and the private directory for its scratch file.
#include "data_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "exit_guard.h"
#include "sections.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Sets the variables for one test and puts the old values back after it.
class Environment {
 public:
  void Set(const std::string &name, const std::optional<std::string> &value) {
    const char *old = std::getenv(name.c_str());
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class DataFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path().string();
    fs::create_directory("work");
    fs::current_path("work");
  }
  // Puts an issue at base/tavrin/tavrin.dat; its path.
  std::string Install(const std::string &base) {
    fs::create_directories(base + "/tavrin");
    WriteBytes(base + "/tavrin/tavrin.dat", "=Cover=\r\n=End=\r\n");
    return base + "/tavrin/tavrin.dat";
  }
  TempDir dir_;
  std::string root_;
  Environment env_;
};

TEST_F(DataFiles, ThePlacesFollowTheXdgOrderThenThePrefix) {
  env_.Set("TAVRIN_NO_INSTALL_DATADIR", std::nullopt);
  env_.Set("HOME", root_ + "/home");
  env_.Set("XDG_DATA_HOME", std::nullopt);
  env_.Set("XDG_DATA_DIRS", std::nullopt);
  std::vector<std::string> places = InstalledMagazinePlaces();
  ASSERT_GE(places.size(), 3u);
  EXPECT_EQ(places[0], root_ + "/home/.local/share/tavrin/tavrin.dat");
  EXPECT_EQ(places[1], "/usr/local/share/tavrin/tavrin.dat");
  EXPECT_EQ(places[2], "/usr/share/tavrin/tavrin.dat");

  env_.Set("XDG_DATA_HOME", root_ + "/data/");
  env_.Set("XDG_DATA_DIRS", root_ + "/one:relative/two::" + root_ + "/three//");
  places = InstalledMagazinePlaces();
  ASSERT_GE(places.size(), 3u);
  EXPECT_EQ(places[0], root_ + "/data/tavrin/tavrin.dat");
  EXPECT_EQ(places[1], root_ + "/one/tavrin/tavrin.dat");
  EXPECT_EQ(places[2], root_ + "/three/tavrin/tavrin.dat") << "relative and empty entries are passed over";
  // The install prefix's share/ ends the list, whatever the variables say.
  EXPECT_EQ(places.back(), TAVRIN_INSTALL_DATADIR "/tavrin/tavrin.dat");
  for (std::size_t i = 0; i < places.size(); ++i)
    for (std::size_t j = i + 1; j < places.size(); ++j) EXPECT_NE(places[i], places[j]);

  // As the tests run it: the configured folder is passed over, the rest stays.
  env_.Set("TAVRIN_NO_INSTALL_DATADIR", "1");
  const std::vector<std::string> in_tests = InstalledMagazinePlaces();
  EXPECT_EQ(std::count(in_tests.begin(), in_tests.end(), TAVRIN_INSTALL_DATADIR "/tavrin/tavrin.dat"), 0);
  EXPECT_EQ(in_tests[0], places[0]);
  EXPECT_EQ(in_tests[1], places[1]);
}

TEST_F(DataFiles, TheFirstIssueFoundIsReadInTheXdgOrder) {
  env_.Set("HOME", root_ + "/home");
  env_.Set("XDG_DATA_HOME", std::nullopt);
  env_.Set("XDG_DATA_DIRS", root_ + "/sys1:" + root_ + "/sys2");

  // Nothing anywhere: the bare name, whose absence the first page reports.
  DataFileChoice choice = ChooseDataFile(std::nullopt);
  EXPECT_EQ(choice.path, "tavrin.dat");
  EXPECT_TRUE(choice.in_current_directory);

  const std::string second = Install(root_ + "/sys2");
  choice = ChooseDataFile(std::nullopt);
  EXPECT_EQ(choice.path, second);
  EXPECT_FALSE(choice.in_current_directory);

  const std::string first = Install(root_ + "/sys1");
  EXPECT_EQ(ChooseDataFile(std::nullopt).path, first);

  const std::string user = Install(root_ + "/home/.local/share");
  EXPECT_EQ(ChooseDataFile(std::nullopt).path, user);

  env_.Set("XDG_DATA_HOME", root_ + "/mine");
  EXPECT_EQ(ChooseDataFile(std::nullopt).path, first) << "XDG_DATA_HOME replaces ~/.local/share";
  const std::string mine = Install(root_ + "/mine");
  EXPECT_EQ(ChooseDataFile(std::nullopt).path, mine);

  // A directory by that name is not an issue.
  fs::remove(mine);
  fs::create_directory(mine);
  EXPECT_EQ(ChooseDataFile(std::nullopt).path, first);

  // ./tavrin.dat comes before them all, by its bare name.
  WriteBytes("tavrin.dat", "");
  choice = ChooseDataFile(std::nullopt);
  EXPECT_EQ(choice.path, "tavrin.dat");
  EXPECT_TRUE(choice.in_current_directory);
}

TEST_F(DataFiles, AFileArgumentIsReadWhereItIsAndADirectoryMeansItsIssue) {
  WriteBytes("tavrin.dat", "");  // even beside one, the argument wins
  const std::string issue = Install(root_ + "/elsewhere");
  struct Case {
    std::string argument, path;
  };
  const Case cases[] = {
      {issue, issue},
      {root_ + "/elsewhere/tavrin", issue},
      {"../elsewhere/tavrin", "../elsewhere/tavrin/tavrin.dat"},
      {"missing.dat", "missing.dat"},
      {".", "./tavrin.dat"},
  };
  for (const Case &c : cases) {
    const DataFileChoice choice = ChooseDataFile(c.argument);
    EXPECT_EQ(choice.path, c.path) << c.argument;
    EXPECT_FALSE(choice.in_current_directory) << c.argument;
  }
}

bool PrivateTo0700(const std::string &path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 0777) == 0700 &&
         info.st_uid == geteuid();
}

TEST_F(DataFiles, ThePrivateDirectoryGoesUnderTheRuntimeDirectoryElseTmpdir) {
  fs::create_directories(root_ + "/run");
  fs::create_directories(root_ + "/tmp");
  env_.Set("TMPDIR", root_ + "/tmp");
  struct Case {
    std::optional<std::string> runtime;
    std::string parent;
  };
  const Case cases[] = {
      {root_ + "/run", root_ + "/run"}, {std::nullopt, root_ + "/tmp"},           {"", root_ + "/tmp"},
      {"relative/run", root_ + "/tmp"}, {root_ + "/no-such-dir", root_ + "/tmp"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.runtime.value_or("(unset)"));
    env_.Set("XDG_RUNTIME_DIR", c.runtime);
    const std::string made = MakePrivateDirectory();
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(fs::path(made).parent_path().string(), c.parent);
    EXPECT_TRUE(PrivateTo0700(made));
    fs::remove(made);
  }
}

TEST_F(DataFiles, ChoosingAFileTouchesNothing) {
  env_.Set("XDG_DATA_DIRS", root_);
  Install(root_);
  ChooseDataFile(std::nullopt);
  ChooseDataFile(std::string("."));
  EXPECT_TRUE(fs::is_empty(fs::current_path()));
}

// UseDataFile hangs the removal on the exit guard; a child process shows
// it, running the guard's hooks as every way out does.
TEST_F(DataFiles, ThePrivateDirectoryGoesAwayWithTheExitHooks) {
  fs::create_directories(root_ + "/run");
  env_.Set("XDG_RUNTIME_DIR", root_ + "/run");
  const std::string issue = Install(root_ + "/elsewhere");
  EXPECT_EXIT(
      {
        if (!UseDataFile({issue, false})) std::exit(10);
        if (DataFilePath() != issue) std::exit(11);
        const fs::path scratch = ScratchFilePath();
        if (scratch.filename() != kScratchFileName || !PrivateTo0700(scratch.parent_path())) std::exit(12);
        if (scratch.parent_path().parent_path() != root_ + "/run") std::exit(13);
        WriteBytes(scratch, "a page");
        ExitProgram(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_TRUE(fs::is_empty(root_ + "/run"));

  // The bare names need no directory and hang nothing.
  EXPECT_EXIT(
      {
        if (!UseDataFile({kDataFileName, true})) std::exit(10);
        if (DataFilePath() != kDataFileName || ScratchFilePath() != kScratchFileName) std::exit(11);
        std::exit(fs::is_empty(root_ + "/run") ? 4 : 5);
      },
      ::testing::ExitedWithCode(4), "");
  EXPECT_TRUE(fs::is_empty(fs::current_path()));
}

}  // namespace
