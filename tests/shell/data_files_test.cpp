// Where the reader looks for its magazine, in a scratch home and scratch XDG
// directories, and the private directory for its scratch file.
#include "data_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "exit_guard.h"
#include "sections.h"
#include "temp_dir.h"
#include "text_file.h"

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
  // A relative XDG_DATA_HOME is ignored, and the default takes its place.
  for (const char *relative : {"data", "./data", "~/data"}) {
    env_.Set("XDG_DATA_HOME", relative);
    EXPECT_EQ(InstalledMagazinePlaces()[0], root_ + "/home/.local/share/tavrin/tavrin.dat") << relative;
  }
  env_.Set("XDG_DATA_HOME", root_ + "/data/");
  places = InstalledMagazinePlaces();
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
    PrivateDirectory made;
    std::string why;
    ASSERT_TRUE(MakePrivateDirectory(made, why)) << why;
    EXPECT_EQ(fs::path(made.path).parent_path().string(), c.parent);
    EXPECT_TRUE(PrivateTo0700(made.path));
    RemovePrivateDirectory(made, {});
    EXPECT_FALSE(fs::exists(made.path));
  }
}

// A parent someone else could swap the directory in is passed over for the
// next: another user's folder, or one others may write to that is not
// sticky. /tmp, root's and sticky, is the last place tried.
TEST_F(DataFiles, ThePrivateDirectoryGoesOnlyUnderASafeParent) {
  struct Case {
    const char *what;
    std::function<void(const std::string &)> make;  // makes the runtime directory
    bool used;
  };
  const Case cases[] = {
      {"the user's own, 0700", [](const std::string &d) { fs::create_directory(d); }, true},
      {"the user's own, sticky and open to all",
       [](const std::string &d) {
         fs::create_directory(d);
         ASSERT_EQ(chmod(d.c_str(), 01777), 0);
       },
       true},
      {"open to all, not sticky",
       [](const std::string &d) {
         fs::create_directory(d);
         ASSERT_EQ(chmod(d.c_str(), 0777), 0);
       },
       false},
      {"open to its group, not sticky",
       [](const std::string &d) {
         fs::create_directory(d);
         ASSERT_EQ(chmod(d.c_str(), 0770), 0);
       },
       false},
      {"missing", [](const std::string &) {}, false},
      {"a file", [](const std::string &d) { WriteBytes(d, ""); }, false},
      {"another user's, 0755",
       [](const std::string &d) {
         fs::create_directory(d);
         if (geteuid() == 0) ASSERT_EQ(chown(d.c_str(), 65534, 65534), 0);
       },
       geteuid() != 0},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string runtime = root_ + "/run" + std::to_string(++n), temporary = root_ + "/tmp" + std::to_string(n);
    c.make(runtime);
    env_.Set("XDG_RUNTIME_DIR", runtime);
    // TMPDIR as unsafe as the runtime directory, or missing: /tmp is next.
    c.make(temporary);
    env_.Set("TMPDIR", temporary);
    PrivateDirectory made;
    std::string why;
    ASSERT_TRUE(MakePrivateDirectory(made, why)) << why;
    EXPECT_EQ(fs::path(made.path).parent_path().string(), c.used ? runtime : "/tmp");
    EXPECT_TRUE(PrivateTo0700(made.path));
    if (!c.used) {
      EXPECT_NE(why.find(runtime + ": "), std::string::npos) << why;
      EXPECT_NE(why.find(temporary + ": "), std::string::npos) << why;
    }
    RemovePrivateDirectory(made, {});
    EXPECT_FALSE(fs::exists(made.path));
  }
}

// The directory is reached through its descriptor: renamed during the run,
// and a link to a folder of the attacker's choosing put at its old path, it
// still takes the scratch file, and the attacker's folder gets nothing.
TEST_F(DataFiles, ThePrivateDirectoryIsUsedThroughItsDescriptor) {
  fs::create_directories(root_ + "/run");
  fs::create_directories(root_ + "/chosen");
  env_.Set("XDG_RUNTIME_DIR", root_ + "/run");
  const std::string issue = Install(root_ + "/elsewhere");
  EXPECT_EXIT(
      {
        std::string why;
        if (!UseDataFile({issue, false}, why)) std::exit(10);
        const std::string path = RunPrivateDirectory().path;
        fs::rename(path, root_ + "/moved");
        fs::create_directory_symlink(root_ + "/chosen", path);
        TextFile scratch;
        CreateForWriting(scratch, ScratchFilePath());
        WriteLine(scratch, "a page");
        Close(scratch);
        if (!fs::is_empty(root_ + "/chosen")) std::exit(11);
        if (ReadBytes(root_ + "/moved/" + kScratchFileName) != "a page\r\n") std::exit(12);
        fs::remove(path);
        ExitProgram(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_TRUE(fs::is_empty(root_ + "/chosen"));
  // The scratch file went through the descriptor, wherever the directory
  // went; the directory itself is removed by its name in its parent.
  EXPECT_TRUE(fs::is_empty(root_ + "/moved"));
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
        std::string why;
        if (!UseDataFile({issue, false}, why)) std::exit(10);
        if (DataFilePath() != issue) std::exit(11);
        // The scratch file is named inside the directory's descriptor.
        const fs::path directory = RunPrivateDirectory().path;
        if (ScratchFilePath().name != kScratchFileName || ScratchFilePath().folder != RunPrivateDirectory().folder ||
            !PrivateTo0700(directory))
          std::exit(12);
        if (directory.parent_path() != root_ + "/run") std::exit(13);
        WriteBytes(directory / kScratchFileName, "a page");
        ExitProgram(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_TRUE(fs::is_empty(root_ + "/run"));

  // The bare names need no directory and hang nothing.
  EXPECT_EXIT(
      {
        std::string why;
        if (!UseDataFile({kDataFileName, true}, why)) std::exit(10);
        if (DataFilePath() != kDataFileName || ScratchFilePath().name != kScratchFileName ||
            ScratchFilePath().folder != AT_FDCWD)
          std::exit(11);
        std::exit(fs::is_empty(root_ + "/run") ? 4 : 5);
      },
      ::testing::ExitedWithCode(4), "");
  EXPECT_TRUE(fs::is_empty(fs::current_path()));
}

}  // namespace
