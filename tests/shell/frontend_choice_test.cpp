#include "frontend_choice.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"
#include "test_magazine.h"

namespace {

struct OptionCase {
  std::vector<std::string> args;  // after the program name
  bool window, terminal, crt;
  bool error;
  std::vector<std::string> kept;
};

TEST(FrontendOptions, AreReadAndTakenOutOfTheArguments) {
  const OptionCase cases[] = {
      {{}, false, false, false, false, {}},
      {{"--window"}, true, false, false, false, {}},
      {{"--terminal"}, false, true, false, false, {}},
      {{"--aspect", "4:3"}, false, false, true, false, {}},
      {{"--aspect=4:3", "--window"}, true, false, true, false, {}},
      {{"--aspect", "4:3", "--aspect", "1:1"}, false, false, false, false, {}},
      {{"--song", "3", "--window", "extra"}, true, false, false, false, {"--song", "3", "extra"}},
      {{"--aspect", "16:9"}, false, false, false, true, {}},
      {{"--aspect"}, false, false, false, true, {}},
      {{"--window", "--terminal"}, true, true, false, true, {}},
  };
  for (const OptionCase &c : cases) {
    std::vector<std::string> storage = {"tavrin"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char *> argv;
    for (std::string &s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(storage.size());
    const FrontendOptions options = TakeFrontendOptions(argc, argv.data());
    const std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(options.want_window, c.window) << what;
    EXPECT_EQ(options.want_terminal, c.terminal) << what;
    EXPECT_EQ(options.crt_aspect, c.crt) << what;
    EXPECT_EQ(!options.error.empty(), c.error) << what;
    if (c.error) continue;
    std::vector<std::string> kept(argv.begin() + 1, argv.begin() + argc);
    EXPECT_EQ(kept, c.kept) << what;
    EXPECT_EQ(argv[static_cast<std::size_t>(argc)], nullptr);
  }
}

TEST(FrontendChoice, TerminalWhenInOneWindowWhenOnlyADisplay) {
  const FrontendOptions none, window{true, false, false, ""}, terminal{false, true, false, ""};
  struct Case {
    const FrontendOptions &options;
    bool on_terminal, display;
    FrontendKind expected;
  };
  const Case cases[] = {
      {none, true, true, FrontendKind::kTerminal},     {none, true, false, FrontendKind::kTerminal},
      {none, false, true, FrontendKind::kWindow},      {none, false, false, FrontendKind::kTerminal},
      {window, true, true, FrontendKind::kWindow},     {window, false, false, FrontendKind::kWindow},
      {terminal, false, true, FrontendKind::kTerminal}, {terminal, true, true, FrontendKind::kTerminal},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ChooseFrontend(c.options, c.on_terminal, c.display), c.expected)
        << c.on_terminal << c.display << c.options.want_window << c.options.want_terminal;
}

// The reader itself, started without a terminal (standard input and output
// not ttys), as from a desktop menu.
class Started : public ::testing::Test {
 protected:
  void SetUp() override { WriteBytes("tavrin.dat", TestMagazine()); }

  // Starts it with these arguments and environment changes ("NAME=" unsets).
  void Start(const std::vector<std::string> &args, const std::vector<std::string> &env) {
    ASSERT_EQ(pipe(err_), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(err_[1], STDERR_FILENO);
      for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
      for (const std::string &e : env) {
        const std::size_t eq = e.find('=');
        if (eq + 1 == e.size())
          unsetenv(e.substr(0, eq).c_str());
        else
          setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
      }
      std::vector<char *> argv = {const_cast<char *>("tavrin")};
      for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      execv(TAVRIN_BINARY, argv.data());
      _exit(127);
    }
    close(err_[1]);
  }

  // The exit code and what it wrote to standard error; a signal is sent
  // first if given, once the program has run for a moment.
  int Finish(int signo, std::string &stderr_text) {
    int status = 0;
    if (signo) {
      // Give it time to open its window; the signal ends it either way.
      for (int i = 0; i < 20 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      kill(pid_, signo);
    }
    char buf[4096];
    for (ssize_t n; (n = read(err_[0], buf, sizeof buf)) > 0;) stderr_text.append(buf, static_cast<std::size_t>(n));
    close(err_[0]);
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  TempDir dir_;
  pid_t pid_ = -1;
  int err_[2] = {-1, -1};
};

TEST_F(Started, WithoutATerminalButWithADisplayItOpensTheWindow) {
  Start({}, {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
  std::string err;
  EXPECT_EQ(Finish(SIGTERM, err), 128 + SIGTERM) << "it ran until the signal ended it";
  EXPECT_EQ(err, "");
}

TEST_F(Started, TheWindowAskedForWithoutADisplaySaysSoInOneLine) {
  Start({"--window"}, {"SDL_VIDEODRIVER=x11"});
  std::string err;
  EXPECT_EQ(Finish(0, err), 1);
  EXPECT_EQ(err.rfind("tavrin: cannot open a window", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST_F(Started, TheTerminalAskedForWithoutOneSaysSoInOneLine) {
  Start({"--terminal"}, {"SDL_VIDEODRIVER=offscreen"});
  std::string err;
  EXPECT_EQ(Finish(0, err), 1);
  EXPECT_EQ(err, "tavrin: standard input and output must be a terminal\n");
}

TEST_F(Started, AWrongOptionIsReported) {
  Start({"--aspect", "2:1"}, {});
  std::string err;
  EXPECT_EQ(Finish(0, err), 2);
  EXPECT_EQ(err, "tavrin: --aspect takes 4:3 or 1:1\n");
}

}  // namespace
