// The atomic outputs, the staged folder and the small files (atomic_files.h).
#include "host/runner/atomic_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::string SystemError() { return std::strerror(errno); }

// The folder that holds path ("." for a bare name) and the last name in it.
void SplitPath(const std::string& path, std::string& folder, std::string& base) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.find_last_of('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
  base = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  const bool hasA = stat(a.c_str(), &sa) == 0, hasB = stat(b.c_str(), &sb) == 0;
  if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (hasA || hasB) return false;
  // Neither exists yet: the same name in the same resolved folder.
  std::string folderA, baseA, folderB, baseB;
  SplitPath(a, folderA, baseA);
  SplitPath(b, folderB, baseB);
  if (baseA != baseB) return false;
  char* realA = realpath(folderA.c_str(), nullptr);
  char* realB = realpath(folderB.c_str(), nullptr);
  const bool same = realA != nullptr && realB != nullptr && std::strcmp(realA, realB) == 0;
  std::free(realA);
  std::free(realB);
  return same;
}

bool AtomicFile::Create(const std::string& target, std::string& error) {
  Abandon();
  target_ = target;
  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") {
    error = target + ": not a file name";
    return false;
  }
  struct stat st;
  if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // Renaming over a FIFO or a device would replace it with a regular file.
    error = target + (S_ISDIR(st.st_mode)                          ? ": is a folder"
                      : S_ISFIFO(st.st_mode)                       ? ": is a FIFO, not a regular file"
                      : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? ": is a device, not a regular file"
                      : S_ISSOCK(st.st_mode)                       ? ": is a socket, not a regular file"
                                                                   : ": exists and is not a regular file");
    return false;
  }
  std::string pattern = (folder == "/" ? "" : folder) + "/." + base + ".tarvex-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  fd_ = mkstemp(buffer.data());
  if (fd_ < 0) {
    error = target + ": cannot create a file in " + folder + " (" + SystemError() + ")";
    return false;
  }
  temp_ = buffer.data();
  slot_ = RegisterTemp(temp_);
  // mkstemp makes the file private; the result gets the permissions of any new file.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd_, 0666 & ~mask);
  return true;
}

bool AtomicFile::Commit(std::string& error) {
  if (fd_ >= 0) {
    if (close(fd_) != 0) {
      fd_ = -1;
      error = target_ + ": cannot write (" + SystemError() + ")";
      Abandon();
      return false;
    }
    fd_ = -1;
  }
  if (rename(temp_.c_str(), target_.c_str()) != 0) {
    error = target_ + ": cannot be written (" + SystemError() + ")";
    Abandon();
    return false;
  }
  UnregisterTemp(slot_);
  slot_ = -1;
  temp_.clear();
  return true;
}

void AtomicFile::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  UnregisterTemp(slot_);
  slot_ = -1;
}

bool ReadSmallFile(const std::string& path, size_t limit, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": cannot open (" + SystemError() + ")";
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    error = path + ": is not a file";
    close(fd);
    return false;
  }
  uint8_t buffer[256];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      error = path + ": cannot read (" + SystemError() + ")";
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (bytes.size() > limit) break;
  }
  close(fd);
  return true;
}

bool WriteSmallFile(AtomicFile& file, const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  if (!file.Create(path, error)) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(file.fd(), bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      error = path + ": cannot write (" + SystemError() + ")";
      file.Abandon();
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

namespace {

// Closes a descriptor held in fd, if any.
void CloseHeld(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The name a file of the target keeps in the temporary folder while it is being replaced.
std::string OldName(const std::string& name) { return ".old-" + name; }

// Blocks every signal that can be blocked while the folder's files change places, so that an
// interruption never leaves an old file in the temporary folder; restores the mask when done.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace

bool StagedFolder::Create(const std::string& target, std::string& error) {
  Abandon();
  target_ = target;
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
  static unsigned counter = 0;
  const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                            (static_cast<unsigned long long>(getpid()) << 32) ^ (++counter * 0x9E3779B97F4A7C15ull);
  for (int attempt = 0; attempt < 100 && tempName_.empty(); ++attempt) {
    std::string name = ".tarvex-";
    for (int i = 0; i < 6; ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      name += letters[(seed >> 33) % 62];
    }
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
  size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n <= 0) {
      error = shown + ": cannot write (" + SystemError() + ")";
      close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    error = shown + ": cannot write (" + SystemError() + ")";
    return false;
  }
  return true;
}

bool StagedFolder::Commit(std::string& error) {
  if (tempFd_ < 0) {
    error = target_ + ": nothing staged";
    return false;
  }
  int targetFd = openat(parentFd_, base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (targetFd < 0) {
    // A new folder: the temporary one becomes it, whole.
    if (renameat(parentFd_, tempName_.c_str(), parentFd_, base_.c_str()) != 0) {
      error = target_ + ": cannot be made (" + SystemError() + ")";
      Abandon();
      return false;
    }
    fsync(parentFd_);
    Forget();
    return true;
  }
  // An existing folder: its files of the report's names are replaced all together or not at all.
  // Every one in the way must be a plain file (a folder or a device of that name is refused
  // before anything moves); the other files of the folder stay as they are.
  std::vector<std::string> all = names_;
  for (const std::string& name : claimed_) {
    if (std::find(all.begin(), all.end(), name) == all.end()) all.push_back(name);
  }
  std::vector<bool> present(all.size(), false);
  for (size_t i = 0; i < all.size(); ++i) {
    struct stat st;
    if (fstatat(targetFd, all[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISREG(st.st_mode)) {
        error = target_ + "/" + all[i] + ": exists and is not a regular file (the report is not replaced)";
        close(targetFd);
        Abandon();
        return false;
      }
      present[i] = true;
    } else if (errno != ENOENT) {
      error = target_ + "/" + all[i] + ": cannot be replaced (" + SystemError() + ")";
      close(targetFd);
      Abandon();
      return false;
    }
  }
  // The old files move into the temporary folder, the new ones into their places; on the first
  // failure every move made is undone in reverse order.
  struct Move {
    size_t index;
    bool old;  // the old file moved out (otherwise: the new one moved in)
  };
  std::vector<Move> done;
  bool failed = false;
  {
    const SignalsHeld held;
    for (size_t i = 0; i < all.size() && !failed; ++i) {
      const std::string& name = all[i];
      if (present[i]) {
        if (renameat(targetFd, name.c_str(), tempFd_, OldName(name).c_str()) != 0) {
          error = target_ + "/" + name + ": cannot be replaced (" + SystemError() + ")";
          failed = true;
          break;
        }
        done.push_back({i, true});
      }
      if (i < names_.size()) {
        if (renameat(tempFd_, name.c_str(), targetFd, name.c_str()) != 0) {
          error = target_ + "/" + name + ": cannot be written (" + SystemError() + ")";
          failed = true;
          break;
        }
        done.push_back({i, false});
      }
    }
    if (failed) {
      for (size_t k = done.size(); k-- > 0;) {
        const std::string& name = all[done[k].index];
        if (done[k].old) {
          renameat(tempFd_, OldName(name).c_str(), targetFd, name.c_str());
        } else {
          renameat(targetFd, name.c_str(), tempFd_, name.c_str());
        }
      }
    } else {
      for (size_t i = 0; i < all.size(); ++i) {
        if (present[i]) unlinkat(tempFd_, OldName(all[i]).c_str(), 0);
      }
      fsync(targetFd);
      names_.clear();
    }
  }
  close(targetFd);
  if (failed) {
    // A file the undoing could not put back stays in the temporary folder, which is then kept.
    Abandon();
    return false;
  }
  unlinkat(parentFd_, tempName_.c_str(), AT_REMOVEDIR);
  Forget();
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
