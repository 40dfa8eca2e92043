// A command run through the shell, as a user types it, with standard input
// closed to /dev/null: what it wrote to standard output, and its exit status
// (-1 when it did not end by exiting). Standard error goes wherever the
// command line sends it ("2>&1" to read it with the output).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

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
