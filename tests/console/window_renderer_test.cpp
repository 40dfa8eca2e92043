// The window on an X server without a GPU (Xvfb, whose OpenGL is Mesa's
// software rasteriser): it must draw with SDL's software renderer, which
// costs a fraction of OpenGL drawn on the CPU, unless the user chose one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "window.h"

namespace {

class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char *>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char number[16] = {};
    std::size_t got = 0;
    for (ssize_t n; got + 1 < sizeof number && (n = read(fds[0], number + got, 1)) == 1 && number[got] != '\n';)
      ++got;
    close(fds[0]);
    if (got > 0) display_ = ":" + std::string(number, got);
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Xvfb(const Xvfb &) = delete;
  Xvfb &operator=(const Xvfb &) = delete;
  const std::string &display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

TEST(WindowRenderer, SoftwareWhereOpenGlRunsOnTheCpu) {
  if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
  Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", x.display().c_str(), 1);
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("SDL_RENDER_DRIVER");
  unsetenv("WAYLAND_DISPLAY");
  ASSERT_NE(OpenWindow(WindowOptions{"tavrin test", false}), nullptr);
  EXPECT_STREQ(WindowRendererName(), "software");
}

}  // namespace
