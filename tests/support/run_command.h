// A command run through the shell, as a user types it, with standard input
// closed to /dev/null: what it wrote to standard output, and its exit status
// (-1 when it did not end by exiting). Standard error goes wherever the
// command line sends it ("2>&1" to read it with the output).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "pty_session.h"

struct CommandRun {
  int status = -1;
  std::string out;
};

inline CommandRun RunShellCommand(const std::string &command) {
  CommandRun run;
  FILE *pipe = popen((command + " </dev/null").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A program started straight, without a shell, so that its arguments reach it
// byte for byte; standard input /dev/null, standard output and standard error
// read together, as a terminal shows both. Its exit status, 128 + N after
// signal N. Variables as PtyLaunch sets them; SDL's audio is the dummy's and
// no display is named.
struct ProgramRun {
  int status = -1;
  std::string out;
};

inline ProgramRun RunProgram(const std::string &program, const std::vector<std::string> &args,
                             const std::vector<std::pair<std::string, std::string>> &env = {}) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    PtyLaunch launch{.program = program, .args = args, .set_env = env};
    launch.set_env.push_back({"SDL_AUDIODRIVER", "dummy"});
    launch.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
    PtySession::Exec(launch);
  }
  close(out[1]);
  ProgramRun ran;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) ran.out.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ran;
}
