#include "data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "exit_guard.h"
#include "runtime_error.h"
#include "sections.h"

namespace {

constexpr const char *kInstalledName = "tavrin/tavrin.dat";

std::string Variable(const char *name) {
  const char *value = std::getenv(name);
  return value ? value : "";
}

bool Absolute(std::string_view path) { return !path.empty() && path[0] == '/'; }

bool IsDirectory(const std::string &path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string &path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The install prefix's share/ seen from this program's own folder: right
// wherever the package was installed or unpacked.
std::string DataDirectoryBesideProgram() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "";
  return (program.parent_path() / TAVRIN_DATADIR_FROM_BINDIR).lexically_normal().string();
}

std::string private_directory, private_scratch;

// At exit, after a run-time error report: when the data file is what cannot
// be read, one line on standard error says so in words. The file is tried
// again for it, since the report's code is all the failed call left.
void NoteUnreadableDataFile() {
  if (!RuntimeErrorReported()) return;
  const std::string &path = DataFilePath();
  int error = 0;
  // Without blocking, and not read if a FIFO or a device: it must not hold
  // the way out.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  if (fd < 0) {
    error = errno;
  } else if (fstat(fd, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "tavrin: %s: not a regular file\n", path.c_str());
  } else {
    char byte;
    if (read(fd, &byte, 1) < 0) error = errno;
  }
  if (fd >= 0) close(fd);
  if (error) std::fprintf(stderr, "tavrin: %s: %s\n", path.c_str(), std::strerror(error));
}

void RemovePrivateDirectory() {
  // The exit sequence deleted the scratch file already on the normal end.
  unlink(private_scratch.c_str());
  rmdir(private_directory.c_str());
}

}  // namespace

std::vector<std::string> InstalledMagazinePlaces() {
  std::vector<std::string> bases;
  std::string data_home = Variable("XDG_DATA_HOME");
  if (data_home.empty() && Absolute(Variable("HOME"))) data_home = Variable("HOME") + "/.local/share";
  bases.push_back(data_home);

  std::string data_dirs = Variable("XDG_DATA_DIRS");
  if (data_dirs.empty()) data_dirs = "/usr/local/share:/usr/share";
  for (std::size_t start = 0; start <= data_dirs.size();) {
    std::size_t end = data_dirs.find(':', start);
    if (end == std::string::npos) end = data_dirs.size();
    bases.push_back(data_dirs.substr(start, end - start));
    start = end + 1;
  }
  bases.push_back(DataDirectoryBesideProgram());
  // The tests set this, so that an issue installed on the machine never
  // stands in for the one a test gave (or took away).
  if (Variable("TAVRIN_NO_INSTALL_DATADIR").empty()) bases.push_back(TAVRIN_INSTALL_DATADIR);

  std::vector<std::string> places;
  for (std::string base : bases) {
    if (!Absolute(base)) continue;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string place = base + "/" + kInstalledName;
    bool seen = false;
    for (const std::string &p : places) seen = seen || p == place;
    if (!seen) places.push_back(place);
  }
  return places;
}

DataFileChoice ChooseDataFile(const std::optional<std::string> &file) {
  if (file) return {IsDirectory(*file) ? *file + "/" + kDataFileName : *file, false};
  struct stat info {};
  if (stat(kDataFileName.c_str(), &info) == 0) return {kDataFileName, true};
  for (const std::string &place : InstalledMagazinePlaces())
    if (IsRegularFile(place)) return {place, false};
  return {kDataFileName, true};
}

std::string MakePrivateDirectory() {
  std::vector<std::string> parents;
  if (const std::string runtime = Variable("XDG_RUNTIME_DIR"); Absolute(runtime)) parents.push_back(runtime);
  const std::string temporary = Variable("TMPDIR");
  parents.push_back(Absolute(temporary) ? temporary : "/tmp");
  int first_error = 0;
  for (const std::string &parent : parents) {
    // mkdtemp makes the directory with mode 0700.
    std::string name = parent + "/tavrin-XXXXXX";
    if (mkdtemp(name.data())) return name;
    if (!first_error) first_error = errno;
  }
  errno = first_error;
  return "";
}

bool UseDataFile(const DataFileChoice &choice) {
  static const bool noted = std::atexit(NoteUnreadableDataFile) == 0;
  (void)noted;
  if (choice.in_current_directory) {
    SetSectionFiles(kDataFileName, kScratchFileName);
    return true;
  }
  const std::string directory = MakePrivateDirectory();
  if (directory.empty()) return false;
  private_directory = directory;
  private_scratch = directory + "/" + kScratchFileName;
  AddExitHook(RemovePrivateDirectory);
  AddEmergencyRemoval(private_scratch);
  AddEmergencyRemoval(private_directory);
  SetSectionFiles(choice.path, private_scratch);
  return true;
}
