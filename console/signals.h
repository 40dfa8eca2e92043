// Signals and job control for the terminal front-end. The handlers only set
// flags and wake the input wait; the terminal acts on the flags between
// frames, and between the buffers of a long file operation. Two cases cannot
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

// Readable after a signal came; DrainWakeUps empties it.
int WakeFd();
void DrainWakeUps();

// Each gives what came since it was last asked, and clears it.
int TakeEndingSignal();  // the signal number, 0 if none
bool TakeStopRequest();  // SIGTSTP
bool TakeContinued();    // SIGCONT
bool TakeResized();      // SIGWINCH
bool TakeInterrupted();  // SIGINT, which stands for Ctrl-Break

// The kernel ignores a stop signal for a process group that no job-control
// shell looks after (it could never be continued); Ctrl-Z does the same.
bool SomeoneCanContinueUs();
// Stops the process; returns once it is continued.
void StopUntilContinued();
