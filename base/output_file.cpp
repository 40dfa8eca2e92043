#include "output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_bytes.h"

namespace {

std::string Reason(int error_number) { return std::strerror(error_number); }

}  // namespace

std::string FreshName(const std::string &name) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // O_EXCL keeps a guessed name from doing harm; randomness only keeps a
  // name planted ahead from making the tool try again and again.
  static unsigned counter = 0;
  unsigned char random[6] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    unsigned mix = static_cast<unsigned>(getpid()) * 2654435761u + ++counter * 40503u;
    for (unsigned char &r : random) r = static_cast<unsigned char>(mix >>= 5);
  }
  std::string fresh = name + ".";
  for (unsigned char r : random) fresh += kLetters[r % (sizeof kLetters - 1)];
  return fresh;
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!fresh_.empty() && folder_ >= 0) unlinkat(folder_, fresh_.c_str(), 0);
  fresh_.clear();
  if (own_folder_ && folder_ >= 0) close(folder_);
  folder_ = -1;
  own_folder_ = false;
}

bool OutputFile::Open(const std::string &path, std::string &error) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    error = Reason(EISDIR);
    return false;
  }
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = Reason(errno);
    return false;
  }
  const bool opened = OpenIn(fd, name, error);
  own_folder_ = true;
  if (!opened) Discard();
  return opened;
}

bool OutputFile::OpenIn(int folder, const std::string &name, std::string &error) {
  Discard();
  folder_ = folder;
  name_ = name;
  struct stat there {};
  const bool exists = fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && S_ISCHR(there.st_mode)) {
    // A device such as /dev/null takes the bytes where it stands.
    const int fd = openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    stream_ = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (stream_) return true;
    error = Reason(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  if (exists && !S_ISREG(there.st_mode)) {
    error = std::string(FileTypeName(there.st_mode)) + ", not a regular file";
    return false;
  }
  for (int tries = 0; tries < 100; ++tries) {
    const std::string fresh = FreshName(name);
    const int fd = openat(folder, fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    fresh_ = fresh;
    stream_ = fdopen(fd, "wb");
    if (stream_) return true;
    error = Reason(errno);
    close(fd);
    return false;
  }
  error = Reason(errno);
  return false;
}

bool OutputFile::Commit(std::string &error) {
  if (!stream_) {
    error = Reason(EBADF);
    return false;
  }
  errno = 0;
  const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
  int failure = errno ? errno : EIO;
  const bool closed = std::fclose(stream_) == 0;
  if (written && !closed) failure = errno;
  stream_ = nullptr;
  if (written && closed && (fresh_.empty() || renameat(folder_, fresh_.c_str(), folder_, name_.c_str()) == 0)) {
    fresh_.clear();
    return true;
  }
  if (written && closed) failure = errno;
  error = Reason(failure);
  return false;
}

bool WriteOutputFile(const std::string &path, std::string_view bytes, std::string &error) {
  OutputFile file;
  if (!file.Open(path, error)) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
    error = Reason(errno ? errno : EIO);
    return false;
  }
  return file.Commit(error);
}

int OpenOwnFolder(const std::string &path, std::string &error) {
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    error = Reason(errno);
    return -1;
  }
  struct stat link {};
  if (lstat(path.c_str(), &link) != 0) {
    error = Reason(errno);
    return -1;
  }
  if (S_ISLNK(link.st_mode) && link.st_uid != geteuid()) {
    error = "a symbolic link of another user";
    return -1;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat folder {};
  if (fd < 0 || fstat(fd, &folder) != 0) {
    error = Reason(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  if (folder.st_uid != geteuid()) {
    error = "a folder of another user";
    close(fd);
    return -1;
  }
  return fd;
}
