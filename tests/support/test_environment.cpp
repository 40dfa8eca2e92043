// Part of every test binary: before any test runs, the process, and every
// reader, tool or script it starts, runs in an environment of its own, so
// that nothing of the machine or the user who runs the tests takes part:
//  - SDL's audio driver is the dummy one, which plays to no hardware (a test
//    that wants another sets SDL_AUDIODRIVER itself);
//  - HOME and the XDG data, config and cache folders are in a scratch folder
//    made for the run and removed at its end, and XDG_DATA_DIRS names only
//    an empty folder there;
//  - the reader passes over the install folder it was configured with, so
//    that an issue installed on the machine (the Debian package's, or a
//    `cmake --install`) is never the one a test reads.
// A test that needs other values sets them itself.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string scratch_home;
pid_t owner = 0;

void RemoveScratchHome() {
  // A forked child that ends through exit() must not take it from its parent.
  if (getpid() != owner || scratch_home.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(scratch_home, ignored);
}

bool Isolate() {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("TAVRIN_NO_INSTALL_DATADIR", "1", 1);
  std::string name = (std::filesystem::temp_directory_path() / "tavrin-test-home-XXXXXX").string();
  if (!mkdtemp(name.data())) std::abort();  // nowhere to run the tests safely
  scratch_home = name;
  owner = getpid();
  std::atexit(RemoveScratchHome);
  for (const char *folder : {"/data", "/config", "/cache", "/data-dirs"})
    std::filesystem::create_directory(scratch_home + folder);
  setenv("HOME", scratch_home.c_str(), 1);
  setenv("XDG_DATA_HOME", (scratch_home + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (scratch_home + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (scratch_home + "/cache").c_str(), 1);
  setenv("XDG_DATA_DIRS", (scratch_home + "/data-dirs").c_str(), 1);
  return true;
}

const bool isolated = Isolate();

}  // namespace
