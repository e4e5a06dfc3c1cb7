// A file that appears at its target only when complete: it is written to a temporary file in the
// target's folder and renamed over the target on success, removed otherwise (also when the
// program is interrupted: the temporary file is registered in temporary_files.h).
#pragma once

#include <string>

// A file that appears at its target path only through Commit. The target is OUT with its links
// followed to the file they lead to; the temporary file is made beside that file, under a short
// name (temporary_name.h) in a descriptor of its folder, so that any name the folder holds, and
// any path the system takes, can be a target. Replacing a file keeps its mode (and, where the
// user may, its owner).
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile() { Abandon(); }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file beside the target; false with a message otherwise (also when the
  // target exists and is not a regular file: a terminal, a pipe or a device is never replaced,
  // nor a link to one such as /dev/stdout).
  bool Create(const std::string& target, std::string& error);
  int fd() const { return fd_; }
  // Opens the temporary file again for reading (-1 on failure): a finished file is read back
  // before it is committed.
  int OpenForReading() const;
  // Makes the contents durable (fsync) and closes the descriptor; false with a message, the
  // temporary file removed, otherwise.
  bool Finish(std::string& error);
  // Renames the finished file onto the target and makes the rename durable (fsync of the
  // folder); false with a message, the temporary file removed, otherwise. Also refuses when the
  // target's folder was moved away while the program ran.
  bool Publish(std::string& error);
  // Finish, then Publish.
  bool Commit(std::string& error) { return Finish(error) && Publish(error); }
  void Abandon();

 private:
  std::string shown_;  // the target as the user named it
  std::string folder_, base_;
  std::string temp_;  // the temporary file's name in folderFd_
  int folderFd_ = -1;
  int fd_ = -1;
  int slot_ = -1;
  // The replaced file's mode and owner, given to the new one at Finish.
  bool keepMode_ = false;
  unsigned mode_ = 0;
  unsigned uid_ = 0, gid_ = 0;
};
