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

TEST(FrontendChoice, TerminalWhenInOneWindowWhenOnlyADisplay) {
  struct Case {
    bool want_window, want_terminal, on_terminal, display;
    FrontendKind expected;
  };
  const Case cases[] = {
      {false, false, true, true, FrontendKind::kTerminal},  {false, false, true, false, FrontendKind::kTerminal},
      {false, false, false, true, FrontendKind::kWindow},   {false, false, false, false, FrontendKind::kTerminal},
      {true, false, true, true, FrontendKind::kWindow},     {true, false, false, false, FrontendKind::kWindow},
      {false, true, false, true, FrontendKind::kTerminal},  {false, true, true, true, FrontendKind::kTerminal},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ChooseFrontend(c.want_window, c.want_terminal, c.on_terminal, c.display), c.expected)
        << c.want_window << c.want_terminal << c.on_terminal << c.display;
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

TEST_F(Started, AWrongAspectIsAWrongCommandLine) {
  Start({"--aspect", "2:1"}, {"SDL_VIDEODRIVER=offscreen"});
  std::string err;
  EXPECT_EQ(Finish(0, err), 64);
  EXPECT_EQ(err.substr(0, err.find('\n')), "tavrin: invalid value '2:1' for --aspect: 4:3 or 1:1");
}

}  // namespace
