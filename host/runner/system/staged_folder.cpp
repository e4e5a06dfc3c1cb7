// The staged folder (staged_folder.h).
#include "host/runner/system/staged_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "host/runner/system/paths.h"
#include "host/runner/system/posix_io.h"
#include "host/runner/system/signals.h"
#include "host/runner/system/temporary_name.h"
#include "host/runner/system/text.h"

namespace {

// Closes a descriptor held in fd, if any.
void CloseHeld(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The name a file of the target keeps in the temporary folder while it is being replaced.
std::string OldName(const std::string& name) { return ".old-" + name; }

}  // namespace

bool StagedFolder::Create(const std::string& target, const std::string& whole, std::string& error) {
  Abandon();
  target_ = target;
  whole_ = whole;
  std::string folder;
  SplitPath(target, folder, base_);
  if (base_.empty() || base_ == "." || base_ == ".." || base_ == "/") {
    error = target + ": not a folder name that can be made";
    return false;
  }
  struct stat st;
  if (stat(target.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    error = target + ": exists and is not a folder";
    return false;
  }
  parentFd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd_ < 0) {
    error = target + ": the folder " + folder + " does not exist";
    return false;
  }
  // A short name of its own beside the target, whatever the target's name, and every file in
  // it reached through descriptors: any target name and path the system takes works here.
  for (int attempt = 0; attempt < 100 && tempName_.empty(); ++attempt) {
    const std::string name = TemporaryName();
    const std::string path = (folder == "/" ? "" : folder) + "/" + name;
    // Registered before it exists, so that an interruption right after mkdir removes it.
    folderSlot_ = RegisterFolder(path);
    if (mkdirat(parentFd_, name.c_str(), 0777) == 0) {
      tempName_ = name;
      temp_ = path;
    } else {
      UnregisterFolder(folderSlot_);
      folderSlot_ = -1;
      if (errno != EEXIST) break;
    }
  }
  if (tempName_.empty()) {
    error = target + ": cannot create a folder in " + folder + " (" + SystemError() + ")";
    Abandon();
    return false;
  }
  tempFd_ = openat(parentFd_, tempName_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (tempFd_ < 0) {
    error = target + ": cannot open the folder made in " + folder + " (" + SystemError() + ")";
    Abandon();
    return false;
  }
  return true;
}

void StagedFolder::Claim(const std::string& name) {
  if (!name.empty() && name.find('/') == std::string::npos && name[0] != '.') claimed_.push_back(name);
}

bool StagedFolder::Write(const std::string& name, const std::string& contents, std::string& error) {
  const std::string shown = target_ + "/" + name;
  if (tempFd_ < 0 || name.empty() || name.find('/') != std::string::npos || name[0] == '.' ||
      names_.size() >= static_cast<size_t>(kMaxFiles)) {
    error = shown + ": cannot be staged";
    return false;
  }
  const int slot = RegisterTemp(temp_ + "/" + name);
  const int fd = openat(tempFd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = shown + ": cannot create (" + SystemError() + ")";
    UnregisterTemp(slot);
    return false;
  }
  slots_[names_.size()] = slot;
  names_.push_back(name);
  const int64_t size = static_cast<int64_t>(contents.size());
  if (WriteAll(fd, contents.data(), size) < size) {
    error = shown + ": cannot write (" + SystemError() + ")";
    close(fd);
    return false;
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    error = shown + ": cannot write (" + SystemError() + ")";
    return false;
  }
  return true;
}

namespace {

// A name of the set that Commit replaces in an existing target: whether a new file of that name
// was staged, and whether the target holds an old one.
struct Place {
  std::string name;
  bool staged;
  bool old;
};

// The staged names, then the claimed ones not among them, each with what the target holds of it.
// Every file in the way must be a plain file: a folder or a device of that name is refused (false
// with a message) before anything moves.
bool ListPlaces(int targetFd, const std::string& shown, const std::string& whole,
                const std::vector<std::string>& staged, const std::vector<std::string>& claimed,
                std::vector<Place>& places, std::string& error) {
  std::vector<std::string> all = staged;
  for (const std::string& name : claimed) {
    if (std::find(all.begin(), all.end(), name) == all.end()) all.push_back(name);
  }
  places.clear();
  for (size_t i = 0; i < all.size(); ++i) {
    struct stat st;
    bool old = false;
    if (fstatat(targetFd, all[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISREG(st.st_mode)) {
        error = shown + "/" + all[i] + ": exists and is not a regular file (" + whole + " is not replaced)";
        return false;
      }
      old = true;
    } else if (errno != ENOENT) {
      error = shown + "/" + all[i] + ": cannot be replaced (" + SystemError() + ")";
      return false;
    }
    places.push_back({all[i], i < staged.size(), old});
  }
  return true;
}

// Moves each old file into the temporary folder (under OldName) and each staged one into its
// place. On the first failure every move made is undone in reverse order, and the result is false
// with a message; a file the undoing cannot put back stays in the temporary folder.
bool SwapIn(int targetFd, int tempFd, const std::string& shown, const std::vector<Place>& places, std::string& error) {
  struct Move {
    const Place* place;
    bool old;  // the old file moved out (otherwise: the new one moved in)
  };
  std::vector<Move> done;
  const auto undo = [&] {
    for (size_t k = done.size(); k-- > 0;) {
      const std::string& name = done[k].place->name;
      if (done[k].old) {
        renameat(tempFd, OldName(name).c_str(), targetFd, name.c_str());
      } else {
        renameat(targetFd, name.c_str(), tempFd, name.c_str());
      }
    }
  };
  for (const Place& p : places) {
    if (p.old) {
      if (renameat(targetFd, p.name.c_str(), tempFd, OldName(p.name).c_str()) != 0) {
        error = shown + "/" + p.name + ": cannot be replaced (" + SystemError() + ")";
        undo();
        return false;
      }
      done.push_back({&p, true});
    }
    if (p.staged) {
      if (renameat(tempFd, p.name.c_str(), targetFd, p.name.c_str()) != 0) {
        error = shown + "/" + p.name + ": cannot be written (" + SystemError() + ")";
        undo();
        return false;
      }
      done.push_back({&p, false});
    }
  }
  return true;
}

}  // namespace

bool StagedFolder::Commit(std::string& error) {
  if (tempFd_ < 0) {
    error = target_ + ": nothing staged";
    return false;
  }
  const int targetFd = openat(parentFd_, base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (targetFd < 0) return BecomeTarget(error);
  const bool replaced = ReplaceFilesOf(targetFd, error);
  close(targetFd);
  if (!replaced) {
    // A file the undoing could not put back stays in the temporary folder, which is then kept.
    Abandon();
    return false;
  }
  unlinkat(parentFd_, tempName_.c_str(), AT_REMOVEDIR);
  Forget();
  return true;
}

bool StagedFolder::BecomeTarget(std::string& error) {
  if (renameat(parentFd_, tempName_.c_str(), parentFd_, base_.c_str()) != 0) {
    error = target_ + ": cannot be made (" + SystemError() + ")";
    Abandon();
    return false;
  }
  fsync(parentFd_);
  Forget();
  return true;
}

bool StagedFolder::ReplaceFilesOf(int targetFd, std::string& error) {
  std::vector<Place> places;
  if (!ListPlaces(targetFd, target_, whole_, names_, claimed_, places, error)) return false;
  // No fatal signal while the files change places: an interruption would leave an old file in the
  // temporary folder.
  const FatalSignalBlock held;
  if (!SwapIn(targetFd, tempFd_, target_, places, error)) return false;
  for (const Place& p : places) {
    if (p.old) unlinkat(tempFd_, OldName(p.name).c_str(), 0);
  }
  fsync(targetFd);
  names_.clear();
  return true;
}

void StagedFolder::Abandon() {
  if (tempFd_ >= 0) {
    for (const std::string& name : names_) unlinkat(tempFd_, name.c_str(), 0);
  }
  if (parentFd_ >= 0 && !tempName_.empty()) unlinkat(parentFd_, tempName_.c_str(), AT_REMOVEDIR);
  Forget();
}

void StagedFolder::Forget() {
  for (int& slot : slots_) {
    UnregisterTemp(slot);
    slot = -1;
  }
  UnregisterFolder(folderSlot_);
  folderSlot_ = -1;
  names_.clear();
  claimed_.clear();
  temp_.clear();
  tempName_.clear();
  CloseHeld(tempFd_);
  CloseHeld(parentFd_);
}
