#include "exit_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
std::vector<ExitHook> hooks;
std::vector<ExitHook> suspend_hooks, resume_hooks;
ExitHook pending_exit_check = nullptr;
}  // namespace

void AddExitHook(ExitHook hook) { hooks.push_back(hook); }

void RunExitHooks() {
  // A hook may end up here again (a failure while restoring); each runs once.
  while (!hooks.empty()) {
    ExitHook hook = hooks.back();
    hooks.pop_back();
    hook();
  }
}

void ExitProgram(int code, std::string_view message) {
  RunExitHooks();
  std::fflush(stdout);
  for (std::size_t done = 0; done < message.size();) {
    ssize_t n = write(STDOUT_FILENO, message.data() + done, message.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  std::exit(code);
}

void AddSuspendHooks(ExitHook suspend, ExitHook resume) {
  suspend_hooks.push_back(suspend);
  resume_hooks.push_back(resume);
}

void RunSuspendHooks() {
  for (auto it = suspend_hooks.rbegin(); it != suspend_hooks.rend(); ++it)
    if (*it) (*it)();
}

void RunResumeHooks() {
  for (ExitHook hook : resume_hooks)
    if (hook) hook();
}

void SetPendingExitCheck(ExitHook check) { pending_exit_check = check; }

void CheckPendingExit() {
  if (pending_exit_check) pending_exit_check();
}

namespace {
constexpr int kMaxEmergencyPaths = 4;
struct EmergencyRemoval {
  int folder;
  int flags;  // AT_REMOVEDIR for a directory
  char name[4096];
};
EmergencyRemoval emergency_removals[kMaxEmergencyPaths];
volatile int emergency_count = 0;
}  // namespace

void AddEmergencyRemoval(int folder, std::string_view name, bool directory) {
  if (emergency_count == kMaxEmergencyPaths || name.size() >= sizeof emergency_removals[0].name) return;
  EmergencyRemoval &slot = emergency_removals[emergency_count];
  slot.folder = folder;
  slot.flags = directory ? AT_REMOVEDIR : 0;
  name.copy(slot.name, name.size());
  slot.name[name.size()] = '\0';
  emergency_count = emergency_count + 1;
}

void RunEmergencyRemovals() {
  for (int i = 0; i < emergency_count; ++i)
    unlinkat(emergency_removals[i].folder, emergency_removals[i].name, emergency_removals[i].flags);
}
