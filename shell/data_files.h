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

// A directory only this user can enter, made for one run and held open: the
// files in it are reached through folder and it is removed through parent,
// never by a path that someone could have swapped for a link meanwhile.
struct PrivateDirectory {
  int parent = -1;   // the folder it was made in
  int folder = -1;   // the directory itself
  std::string name;  // its name in parent
  std::string path;  // where it was made, for messages
};

// Makes one under $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp: the first of
// them that is a directory of this user's or root's and that no one else can
// write to, unless it is sticky (in another user's folder, or a shared one
// without the sticky bit, the directory could be swapped under the run).
// False, with each refused place and why in why, when none will do.
bool MakePrivateDirectory(PrivateDirectory &made, std::string &why);
// Removes the files of those names in it, then it, and closes it.
void RemovePrivateDirectory(PrivateDirectory &directory, const std::vector<std::string> &names);

// Points the sections at the data file; unless it is the bare name, makes the
// private directory, puts the scratch file there and hangs its removal on the
// exit guard, so that every way out (the normal end, a run-time error, Ctrl-C,
// a signal) takes it away. False, with the reason in why, when the directory
// cannot be made. From here on a run-time error report is followed, when the
// data file cannot be read, by a line on standard error that names it and
// the system's reason.
bool UseDataFile(const DataFileChoice &choice, std::string &why);

// The private directory of the run, for tests: folder -1 when there is none.
const PrivateDirectory &RunPrivateDirectory();
