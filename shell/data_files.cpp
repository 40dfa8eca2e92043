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
#include "output_file.h"
#include "quote.h"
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

PrivateDirectory private_directory;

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
    std::fprintf(stderr, "tavrin: %s: not a regular file\n", Quoted(path, Quoting::kWhenNeeded).c_str());
  } else {
    char byte;
    if (read(fd, &byte, 1) < 0) error = errno;
  }
  if (fd >= 0) close(fd);
  if (error) std::fprintf(stderr, "tavrin: %s: %s\n", Quoted(path, Quoting::kWhenNeeded).c_str(), std::strerror(error));
}

void RemoveRunPrivateDirectory() {
  // The exit sequence deleted the scratch file already on the normal end.
  RemovePrivateDirectory(private_directory, {kScratchFileName});
}

// Why the folder may not hold a private directory; empty when it may.
std::string Unsafe(const struct stat &info) {
  if (!S_ISDIR(info.st_mode)) return "not a directory";
  if (info.st_uid != geteuid() && info.st_uid != 0) return "a folder of another user";
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) && !(info.st_mode & S_ISVTX))
    return "others may write to it and it is not sticky";
  return "";
}

}  // namespace

std::vector<std::string> InstalledMagazinePlaces() {
  std::vector<std::string> bases;
  // A relative XDG_DATA_HOME is as good as none: the default stands.
  std::string data_home = Variable("XDG_DATA_HOME");
  if (!Absolute(data_home)) data_home = Absolute(Variable("HOME")) ? Variable("HOME") + "/.local/share" : "";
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

bool MakePrivateDirectory(PrivateDirectory &made, std::string &why) {
  std::vector<std::string> parents;
  for (const char *name : {"XDG_RUNTIME_DIR", "TMPDIR"})
    if (const std::string place = Variable(name); Absolute(place)) parents.push_back(place);
  parents.push_back("/tmp");
  why.clear();
  for (const std::string &parent : parents) {
    const auto refuse = [&](const std::string &reason) {
      why += (why.empty() ? "" : "; ") + Quoted(parent, Quoting::kWhenNeeded) + ": " + reason;
    };
    const int folder = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    if (folder < 0 || fstat(folder, &info) != 0) {
      refuse(std::strerror(errno));
      if (folder >= 0) close(folder);
      continue;
    }
    if (const std::string unsafe = Unsafe(info); !unsafe.empty()) {
      refuse(unsafe);
      close(folder);
      continue;
    }
    std::string name;
    int made_errno = EEXIST;
    for (int tries = 0; tries < 100 && made_errno == EEXIST; ++tries) {
      name = "tavrin-" + FreshName("").substr(1);
      made_errno = mkdirat(folder, name.c_str(), 0700) == 0 ? 0 : errno;
    }
    const int inside = made_errno ? -1 : openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat mine {};
    if (inside < 0 || fstat(inside, &mine) != 0 || mine.st_uid != geteuid() || fchmod(inside, 0700) != 0) {
      refuse(std::strerror(made_errno ? made_errno : errno));
      if (inside >= 0) close(inside);
      if (!made_errno) unlinkat(folder, name.c_str(), AT_REMOVEDIR);
      close(folder);
      continue;
    }
    made = PrivateDirectory{folder, inside, name, parent + "/" + name};
    return true;
  }
  return false;
}

void RemovePrivateDirectory(PrivateDirectory &directory, const std::vector<std::string> &names) {
  if (directory.folder < 0) return;
  for (const std::string &name : names) unlinkat(directory.folder, name.c_str(), 0);
  unlinkat(directory.parent, directory.name.c_str(), AT_REMOVEDIR);
  close(directory.folder);
  close(directory.parent);
  directory = PrivateDirectory{};
}

const PrivateDirectory &RunPrivateDirectory() { return private_directory; }

bool UseDataFile(const DataFileChoice &choice, std::string &why) {
  static const bool noted = std::atexit(NoteUnreadableDataFile) == 0;
  (void)noted;
  if (choice.in_current_directory) {
    SetSectionFiles(kDataFileName, kScratchFileName);
    return true;
  }
  if (!MakePrivateDirectory(private_directory, why)) return false;
  AddExitHook(RemoveRunPrivateDirectory);
  AddEmergencyRemoval(private_directory.folder, kScratchFileName, false);
  AddEmergencyRemoval(private_directory.parent, private_directory.name, true);
  SetSectionFiles(choice.path, FileName(private_directory.folder, kScratchFileName));
  return true;
}
