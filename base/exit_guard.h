// The one way out of the program. Everything that must be undone before the
// process ends (the terminal's modes, the music) hangs a hook here, and every
// exit path (the normal end, Ctrl-Break, a terminating signal, the run-time
// error report) passes through ExitProgram, which runs the hooks once.
#pragma once

#include <string_view>

using ExitHook = void (*)();

// Hooks run in the reverse order of adding: the last one set up is undone first.
void AddExitHook(ExitHook hook);
// Runs every hook not yet run. Safe to call more than once.
void RunExitHooks();
// Runs the hooks, writes message (if any) to standard output and ends the
// process with the exit code.
[[noreturn]] void ExitProgram(int code, std::string_view message = {});

// Stopping and continuing the process (Ctrl-Z, SIGTSTP). The terminal runs
// the suspend hooks before it hands the terminal back and stops, and the
// resume hooks after the process continues and the screen is back; the music
// pauses and plays on through them. Exit hooks are not run for a stop.
void AddSuspendHooks(ExitHook suspend, ExitHook resume);
// Runs every suspend hook, the last added first.
void RunSuspendHooks();
// Runs every resume hook, the first added first.
void RunResumeHooks();

// Long work (reading a large file) calls CheckPendingExit between steps, so
// that a request to end that came meanwhile (a terminating signal) is acted
// on at once and not after the work. The terminal sets the check; it ends
// the program through ExitProgram or returns. Without one set, nothing.
void SetPendingExitCheck(ExitHook check);
void CheckPendingExit();

// Files and directories that must not outlive the process even where no hook
// can run (a crash, a second terminating signal ending it from the handler),
// each a name inside a folder held open (or AT_FDCWD). The names are copied;
// at most a few, each shorter than 4096 bytes.
void AddEmergencyRemoval(int folder, std::string_view name, bool directory);
// Removes them, files before the directories that hold them (in the order
// added). Async-signal-safe: only unlinkat.
void RunEmergencyRemovals();
