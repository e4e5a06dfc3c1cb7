// A folder of files that appear at the target folder only through Commit, all together: they
// are written into a temporary folder beside the target (a short name of its own, temporary_name.h,
// so that any target name the system takes works); Commit renames that folder onto the target
// when the target does not exist yet, or else replaces the target's files of those names (and of
// the names claimed) as a whole: the old ones move aside, the new ones in, and on any failure
// every move is undone, so that the target holds either the old set or the new one. Other files
// of the target stay. Abandon, failures and interruption remove the temporary folder (every file
// in it and the folder are registered in temporary_files.h).
#pragma once

#include <string>
#include <vector>

#include "host/runner/system/temporary_files.h"

class StagedFolder {
 public:
  StagedFolder() = default;
  ~StagedFolder() { Abandon(); }
  StagedFolder(const StagedFolder&) = delete;
  StagedFolder& operator=(const StagedFolder&) = delete;

  // Checks the target (a folder or nothing, in an existing folder) and makes the temporary one.
  // whole names the files as one in a message that tells they were left as they were
  // ("<whole> is not replaced").
  bool Create(const std::string& target, const std::string& whole, std::string& error);
  // Writes one whole file (a plain name, no folders) into the temporary folder; refused past
  // kMaxFiles.
  bool Write(const std::string& name, const std::string& contents, std::string& error);
  // A name whose file in the target belongs to what is replaced: Commit removes it with the old
  // files when no new file of that name was written.
  void Claim(const std::string& name);
  bool Commit(std::string& error);
  void Abandon();

  // The files one staged folder holds at the most.
  static constexpr int kMaxFiles = 8;
  static_assert(kMaxFiles <= kTemporaryFileSlots, "every staged file is registered for removal");

 private:
  // Commit's two ways. A target that does not exist yet: the temporary folder is renamed onto it,
  // whole. An existing one (targetFd): its files of the staged and claimed names are replaced by
  // the staged ones as a whole or not at all (on false, every move made is undone).
  bool BecomeTarget(std::string& error);
  bool ReplaceFilesOf(int targetFd, std::string& error);
  // Drops the registrations and the names once the temporary folder is gone or renamed.
  void Forget();

  std::string target_, whole_, base_, temp_, tempName_;
  std::vector<std::string> names_, claimed_;
  int slots_[kMaxFiles] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int folderSlot_ = -1;
  int parentFd_ = -1, tempFd_ = -1;  // the target's folder and the temporary folder
};
