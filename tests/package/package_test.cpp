// The Debian package as a user gets it, and a plain install into a prefix:
// what they hold, what lintian says, and the programs run from them.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pty_session.h"
#include "run_command.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

const fs::path kMade = TAVRIN_PACKAGE_DIR;
const std::vector<std::string> kPrograms = {"tavrin", "tavrin-mkdat", "tavrin-check", "tavrin-songc",
                                            "tavrin-render", "tavrin-shot"};

using Ran = CommandRun;

// Standard output and standard error together.
Ran RunCommand(const std::string &command) { return RunShellCommand(command + " 2>&1"); }

fs::path Deb() {
  for (const auto &entry : fs::directory_iterator(kMade))
    if (entry.path().extension() == ".deb") return entry.path();
  return {};
}

std::string DebField(const std::string &field) {
  Ran ran = RunCommand("dpkg-deb -f '" + Deb().string() + "' " + field);
  while (!ran.out.empty() && ran.out.back() == '\n') ran.out.pop_back();
  return ran.out;
}

TEST(DebianPackage, IsNamedAndVersionedFromTheProject) {
  ASSERT_FALSE(Deb().empty()) << "no package in " << kMade;
  EXPECT_EQ(DebField("Package"), "tavrin");
  EXPECT_EQ(DebField("Version"), TAVRIN_EXPECTED_VERSION);
  EXPECT_EQ(Deb().filename().string().rfind("tavrin_" TAVRIN_EXPECTED_VERSION "_", 0), 0u) << Deb();
}

// The dependencies come from dpkg-shlibdeps, from the libraries the
// programs link: none is written by hand.
// The README a user gets is about using the programs, not about the source
// tree: no scripts, build paths or pictures that the package does not hold.
TEST(DebianPackage, ShipsTheUsersReadme) {
  const std::string readme = ReadBytes(kMade / "root/usr/share/doc/tavrin/README.md");
  EXPECT_EQ(readme, ReadBytes(TAVRIN_SOURCE_DIR "/packaging/README.md"));
  for (const char *developer : {"scripts/", "build/", "cmake", "ctest", ".png", "magazine/", "../"})
    EXPECT_EQ(readme.find(developer), std::string::npos) << developer;
  for (const char *part : {"## Keys", "## Options", "## Files", "## The font", "tavrin --window", "--text"})
    EXPECT_NE(readme.find(part), std::string::npos) << part;
}

TEST(DebianPackage, DependsOnTheLibrariesItLinks) {
  const std::string depends = DebField("Depends");
  for (const char *library : {"libc6 (>=", "libstdc++6 (>=", "libsdl2-2.0-0 (>=", "libadplug-", "libbinio"})
    EXPECT_NE(depends.find(library), std::string::npos) << library << " in: " << depends;
}

TEST(DebianPackage, HoldsTheProgramsTheIssueTheManPagesAndTheDocumentation) {
  const fs::path usr = kMade / "root" / "usr";
  for (const std::string &program : kPrograms) {
    EXPECT_TRUE(fs::is_regular_file(usr / "bin" / program)) << program;
    EXPECT_EQ(fs::status(usr / "bin" / program).permissions() & fs::perms::all, fs::perms(0755)) << program;
    EXPECT_TRUE(fs::is_regular_file(usr / "share/man/man1" / (program + ".1.gz"))) << program;
  }
  for (const char *doc : {"README.md", "LICENSE", "copyright", "changelog.gz"})
    EXPECT_TRUE(fs::is_regular_file(usr / "share/doc/tavrin" / doc)) << doc;
  EXPECT_EQ(ReadBytes(usr / "share/tavrin/tavrin.dat"), ReadBytes(TAVRIN_SOURCE_DIR "/magazine/tavrin.dat"));
  // The desktop's way in: the entry that opens the window, and its icon.
  EXPECT_EQ(ReadBytes(usr / "share/applications/tavrin.desktop"), ReadBytes(TAVRIN_SOURCE_DIR "/desktop/tavrin.desktop"));
  EXPECT_TRUE(fs::is_regular_file(usr / "share/icons/hicolor/512x512/apps/tavrin.png"));
  // Nothing else: every file is one of these.
  int files = 0;
  for (const auto &entry : fs::recursive_directory_iterator(kMade / "root"))
    if (!entry.is_directory()) ++files;
  EXPECT_EQ(files, 2 * static_cast<int>(kPrograms.size()) + 4 + 1 + 2);
}

// Its informational tags too: the hardening ones (no bind-now, no fortified
// functions, no read-only relocations) are only "I:" but are what Debian's
// own build flags give.
TEST(DebianPackage, LintianFindsNoErrorsWarningsOrHardeningGaps) {
  ASSERT_EQ(RunCommand("command -v lintian").status, 0) << "lintian is missing: run scripts/install-deps";
  // lintian leaves a temporary file behind in TMPDIR: a scratch one takes it.
  TempDir scratch;
  const Ran lintian = RunCommand("TMPDIR='" + scratch.path().string() +
                                 "' lintian --display-info --fail-on error,warning '" + Deb().string() + "'");
  EXPECT_EQ(lintian.status, 0) << lintian.out;
  EXPECT_EQ(lintian.out.find("\nE: "), std::string::npos) << lintian.out;
  EXPECT_EQ(lintian.out.find("E: tavrin"), std::string::npos) << lintian.out;
  EXPECT_EQ(lintian.out.find("W: tavrin"), std::string::npos) << lintian.out;
  EXPECT_EQ(lintian.out.find(": hardening-"), std::string::npos) << lintian.out;
}

// What lintian cannot see: every program calls the stack protector's check.
TEST(DebianPackage, EveryProgramIsBuiltWithTheStackProtector) {
  for (const std::string &program : kPrograms) {
    const fs::path binary = kMade / "root/usr/bin" / program;
    const Ran symbols = RunCommand("readelf --dyn-syms -W '" + binary.string() + "'");
    ASSERT_EQ(symbols.status, 0) << symbols.out;
    EXPECT_NE(symbols.out.find("__stack_chk_fail"), std::string::npos) << program;
    const Ran dynamic = RunCommand("readelf -d -W '" + binary.string() + "'");
    EXPECT_NE(dynamic.out.find("BIND_NOW"), std::string::npos) << program;
  }
}

TEST(DebianPackage, EveryUnpackedProgramGivesTheVersion) {
  for (const std::string &program : kPrograms) {
    const Ran ran = RunCommand((kMade / "root/usr/bin" / program).string() + " --version");
    EXPECT_EQ(ran.status, 0) << program;
    const std::string expected = program == "tavrin" ? "tavrin " TAVRIN_EXPECTED_VERSION "\n"
                                                     : program + " (tavrin) " TAVRIN_EXPECTED_VERSION "\n";
    EXPECT_EQ(ran.out.substr(0, expected.size()), expected) << ran.out;
  }
}

// The installed reader, started from an empty directory it cannot write to,
// finds its issue and leaves nothing behind. Run as root, the test starts it
// as nobody, so that the directory is read-only for it indeed.
class InstalledReader : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::permissions(dir_.path(), fs::perms(0755));
    start_ = dir_.path() / "start";
    runtime_ = dir_.path() / "run";
    fs::create_directory(start_);
    fs::create_directory(runtime_);
    fs::permissions(start_, fs::perms(0555));
    if (geteuid() == 0) {
      const passwd *nobody = getpwnam("nobody");
      ASSERT_NE(nobody, nullptr);
      user_ = nobody->pw_uid;
      ASSERT_EQ(chown(runtime_.c_str(), *user_, *user_), 0);
    }
    fs::permissions(runtime_, fs::perms(0700));
  }
  void TearDown() override { fs::permissions(start_, fs::perms(0755)); }

  // Copies a tree where the user the reader runs as can read it.
  fs::path Readable(const fs::path &tree, const std::string &name) {
    const fs::path copy = dir_.path() / name;
    fs::copy(tree, copy, fs::copy_options::recursive);
    return copy;
  }

  void ReadCoverAndLeave(const fs::path &reader, std::vector<std::pair<std::string, std::string>> env) {
    struct stat before {};
    ASSERT_EQ(stat(start_.c_str(), &before), 0);
    env.push_back({"XDG_RUNTIME_DIR", runtime_.string()});
    env.push_back({"HOME", "/nonexistent"});
    env.push_back({"SDL_AUDIODRIVER", "dummy"});
    pty_.Start({.program = reader.string(), .set_env = env, .directory = start_.string(), .run_as = user_});
    ASSERT_TRUE(pty_.WaitFor("continue")) << "the installed cover does not show:\n" << pty_.output();
    pty_.LeaveEverything();
    EXPECT_EQ(pty_.WaitExit(), 0) << pty_.output();
    EXPECT_TRUE(pty_.ModesAsBefore());

    struct stat after {};
    ASSERT_EQ(stat(start_.c_str(), &after), 0);
    EXPECT_TRUE(fs::is_empty(start_));
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "something was written there and removed";
    EXPECT_TRUE(fs::is_empty(runtime_)) << "the private directory outlived the reader";
  }

  TempDir dir_;
  fs::path start_, runtime_;
  std::optional<uid_t> user_;
  PtySession pty_;
};

TEST_F(InstalledReader, TheUnpackedPackageFindsItsIssueThroughXdgDataDirs) {
  const fs::path root = Readable(kMade / "root", "root");
  // The program alone, away from the tree: no share/ beside it to find the
  // issue in, so only the variable can lead there. Its first directory holds
  // no issue: the search goes on to the next.
  const fs::path alone = dir_.path() / "alone";
  fs::create_directory(alone);
  fs::copy_file(root / "usr/bin/tavrin", alone / "tavrin");
  ReadCoverAndLeave(alone / "tavrin", {{"XDG_DATA_HOME", (dir_.path() / "none").string()},
                                       {"XDG_DATA_DIRS", "/nonexistent:" + (root / "usr/share").string()}});
}

TEST_F(InstalledReader, APlainInstallFindsItsIssueBesideTheProgram) {
  const fs::path prefix = Readable(kMade / "prefix", "prefix");
  ReadCoverAndLeave(prefix / "bin/tavrin",
                    {{"XDG_DATA_HOME", (dir_.path() / "none").string()}, {"XDG_DATA_DIRS", "/nonexistent"}});
}

}  // namespace
