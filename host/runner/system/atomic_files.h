// The runner's outputs that appear only when complete: a file is written to a temporary file in
// the target's folder and renamed over the target on success, removed otherwise (also when the
// program is interrupted: every temporary file is registered in temporary_files.h); a folder of
// files is staged the same way. With them: whole small files, and whether two paths name one file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/runner/system/temporary_files.h"

// A file that appears at its target path only through Commit. The target is OUT with its links
// followed to the file they lead to; the temporary file is made beside that file, under a short
// name (".tarvex-" and six characters) in a descriptor of its folder, so that any name the
// folder holds, and any path the system takes, can be a target. Replacing a file keeps its mode
// (and, where the user may, its owner).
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

// True when both paths name one file: the same device and inode when both exist (links
// resolved), the same resolved folder and name when neither does.
bool SameFile(const std::string& a, const std::string& b);

// A folder of files that appear at the target folder only through Commit, all together: they
// are written into a temporary folder beside the target (a short name of its own, so that any
// target name the system takes works); Commit renames that folder onto the target when the
// target does not exist yet, or else replaces the target's files of those names (and of the
// names claimed) as a whole: the old ones move aside, the new ones in, and on any failure every
// move is undone, so that the target holds either the old set or the new one. Other files of the
// target stay. Abandon, failures and interruption remove the temporary folder.
class StagedFolder {
 public:
  StagedFolder() = default;
  ~StagedFolder() { Abandon(); }
  StagedFolder(const StagedFolder&) = delete;
  StagedFolder& operator=(const StagedFolder&) = delete;

  // Checks the target (a folder or nothing, in an existing folder) and makes the temporary one.
  bool Create(const std::string& target, std::string& error);
  // Writes one whole file (a plain name, no folders) into the temporary folder.
  bool Write(const std::string& name, const std::string& contents, std::string& error);
  // A name whose file in the target belongs to what is replaced: Commit removes it with the old
  // files when no new file of that name was written.
  void Claim(const std::string& name);
  bool Commit(std::string& error);
  void Abandon();

  static constexpr int kMaxFiles = 8;
  static_assert(kMaxFiles <= kTemporaryFileSlots, "every staged file is registered for removal");

 private:
  // Drops the registrations and the names once the temporary folder is gone or renamed.
  void Forget();

  std::string target_, base_, temp_, tempName_;
  std::vector<std::string> names_, claimed_;
  int slots_[kMaxFiles] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int folderSlot_ = -1;
  int parentFd_ = -1, tempFd_ = -1;  // the target's folder and the temporary folder
};

// Whole small files.
bool ReadSmallFile(const std::string& path, size_t limit, std::vector<uint8_t>& bytes, std::string& error);
bool WriteSmallFile(AtomicFile& file, const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
