// Signals and job control for the front-ends, and the one way a request to
// end reaches the console. The handlers only set flags and wake the input
// wait; a front-end's wait returns when an ending is pending, and the
// console acts on it once the front-end has returned (never from inside a
// Present), and between the buffers of a long file operation. Two cases cannot
// wait for that, and restore the terminal from the handler itself: a crash,
// and a second ending signal while the first is still being acted on (the
// reader is stuck, on a stalled terminal for instance).
#pragma once

#include <termios.h>

#include <string_view>

// Installs the handlers, keeping the ones they replace, and makes the pipe
// they wake the input wait through. False, with errno set, when the pipe
// cannot be made; nothing is installed then.
bool InstallSignalHandlers();
// Gives each previous handler back where ours is still the one installed.
void RestoreSignalHandlers();

// What a handler puts back if it must restore the terminal itself: the
// modes, the bytes that undo the takeover, and the bytes that close a frame
// cut off in the middle. Armed while the terminal is taken; the strings must
// stay valid until disarmed.
void ArmEmergencyRestore(const termios &modes, std::string_view restore, std::string_view close_frame);
void DisarmEmergencyRestore();
// Set around the write of a frame: only a frame cut off needs closing.
void SetFrameOpen(bool open);

// The exit statuses of the ways out that are not the reader's own choice.
constexpr int kExitHangUp = 129;  // the terminal went away or the window was closed: as after SIGHUP
constexpr int kExitBreak = 255;   // Ctrl-Break
constexpr int ExitStatusOfSignal(int signo) { return 128 + signo; }

// A front-end asks to end with this status (its terminal gone, its window
// closed); the first request stands.
void RequestEnding(int status);
// The status of the ending asked for since last taken: a front-end's
// request, or an ending signal's ExitStatusOfSignal; 0 if none. Clears it.
int TakeEndingRequest();
// Whether an ending or a Ctrl-Break (SIGINT) waits to be taken: a
// front-end's wait returns at once then.
bool EndingPending();

// Readable after a signal came; DrainWakeUps empties it.
int WakeFd();
void DrainWakeUps();

// Each gives what came since it was last asked, and clears it.
bool TakeStopRequest();  // SIGTSTP
bool TakeContinued();    // SIGCONT
bool TakeResized();      // SIGWINCH
bool TakeInterrupted();  // SIGINT, which stands for Ctrl-Break

// The kernel ignores a stop signal for a process group that no job-control
// shell looks after (it could never be continued); Ctrl-Z does the same.
bool SomeoneCanContinueUs();
// Stops the process; returns once it is continued.
void StopUntilContinued();
