// Files a tool writes. Each is made under a fresh name in the folder of its
// final name (O_CREAT | O_EXCL | O_NOFOLLOW: nothing planted at a name is
// followed, emptied or waited on) and renamed over that name once whole, so
// that another name of the old file (a hard link) keeps what it had, and a
// failed run leaves the old file as it was. The final name must be free or a
// regular file: a symbolic link there is not followed but refused, and so is
// a FIFO, a socket or a folder. A character device (/dev/null) is written
// in place: renamed over, it would be a device no more.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;
  // A file not committed is removed.
  ~OutputFile();

  // The file to become path. False, with the system's reason in error.
  bool Open(const std::string &path, std::string &error);
  // The file to become name inside a folder held open by its descriptor
  // (OpenOwnFolder); the descriptor stays the caller's.
  bool OpenIn(int folder, const std::string &name, std::string &error);
  std::FILE *stream() const { return stream_; }
  // Writes it all, closes it and renames it over the final name. False, with
  // the reason, when a write, the close or the rename failed; the fresh file
  // is removed then.
  bool Commit(std::string &error);

 private:
  void Discard();
  int folder_ = -1;
  bool own_folder_ = false;
  std::string name_, fresh_;
  std::FILE *stream_ = nullptr;
};

// name, a dot and six random letters or digits: a name no one can plant ahead.
std::string FreshName(const std::string &name);

// bytes as the whole of the file at path, through an OutputFile.
bool WriteOutputFile(const std::string &path, std::string_view bytes, std::string &error);

// The folder at path, made (0777 less the umask) when missing, held open for
// output files. Refused unless it is this user's own, and not reached
// through another user's symbolic link: whoever owns a folder can plant and
// swap the names in it. -1, with the reason in error, when refused.
int OpenOwnFolder(const std::string &path, std::string &error);
