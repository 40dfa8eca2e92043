// Where the magazine is found and where the scratch file goes. Started with
// no FILE in a directory that holds tavrin.dat, the reader uses the bare
// names, as it always did; in every other case it reads the data file where
// it was found and keeps the scratch file in a directory of its own, so that
// nothing is written to the user's directory.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The installed issue's places, in the order they are tried: tavrin/tavrin.dat
// under $XDG_DATA_HOME (or ~/.local/share), under each of $XDG_DATA_DIRS (or
// /usr/local/share and /usr/share), then under the install prefix's share/
// (found from where this program lies, then as configured; the configured
// one not while TAVRIN_NO_INSTALL_DATADIR is set, as the tests set it).
// Relative directories in the variables are passed over, as the XDG rules say.
std::vector<std::string> InstalledMagazinePlaces();

struct DataFileChoice {
  std::string path;           // what the reader opens
  bool in_current_directory;  // the bare name: the scratch file goes beside it
};

// The data file for FILE (a directory means its tavrin.dat). With none:
// ./tavrin.dat when it exists, else the first installed issue found, else the
// bare name again, whose absence the first page reports as it always did.
DataFileChoice ChooseDataFile(const std::optional<std::string> &file);

// Makes a directory only this user can enter, for this run's scratch file:
// under $XDG_RUNTIME_DIR, else under $TMPDIR or /tmp. Empty when none can be
// made (errno tells why).
std::string MakePrivateDirectory();

// Points the sections at the data file; unless it is the bare name, makes the
// private directory, puts the scratch file there and hangs its removal on the
// exit guard, so that every way out (the normal end, a run-time error, Ctrl-C,
// a signal) takes it away. False when the directory cannot be made. From here
// on a run-time error report is followed, when the data file cannot be read,
// by a line on standard error that names it and the system's reason.
bool UseDataFile(const DataFileChoice &choice);
