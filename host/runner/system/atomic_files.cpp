// The atomic outputs, the staged folder and the small files (atomic_files.h).
#include "host/runner/system/atomic_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/runner/system/signals.h"
#include "host/runner/system/numbers.h"
#include "host/runner/system/text.h"
#include "host/runner/system/posix_io.h"

namespace {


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

namespace {

// Six characters for a temporary name, different from run to run and from call to call.
std::string RandomSuffix() {
  static uint64_t counter = 0;
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t state = (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
                   (static_cast<uint64_t>(now.tv_sec) << 20) ^ (++counter << 40);
  uint64_t z = SplitMix64(state);
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string text;
  for (int i = 0; i < 6; ++i, z /= 62) text += kLetters[z % 62];
  return text;
}

// "a FIFO, not a regular file" and the like, for what a regular file's place holds instead.
std::string NotARegularFile(const struct stat& st) {
  return S_ISDIR(st.st_mode)                          ? "a folder"
         : S_ISFIFO(st.st_mode)                       ? "a FIFO (a pipe), not a regular file"
         : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device (a terminal or another device), not a regular file"
         : S_ISSOCK(st.st_mode)                       ? "a socket, not a regular file"
                                                      : "not a regular file";
}

// Follows path's links to the file they lead to (resolved, with its status when it exists) or
// to the new name they lead to. A link that the system follows to something other than a
// regular file (a terminal, a pipe, a device: /dev/stdout and /proc/self/fd/N among them) is
// refused, as is one whose text does not lead where the system does.
bool ResolveTarget(const std::string& path, std::string& resolved, struct stat& st, bool& exists, std::string& error) {
  struct stat through {};
  const bool reachable = stat(path.c_str(), &through) == 0;
  if (!reachable && errno != ENOENT) {
    error = path + ": cannot be looked at (" + SystemError() + ")";
    return false;
  }
  struct stat own {};
  const bool isLink = lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
  if (reachable && !S_ISREG(through.st_mode)) {
    error = path + (isLink ? ": leads to " : ": is ") + NotARegularFile(through);
    return false;
  }
  std::string p = path;
  for (int hops = 0;; ++hops) {
    struct stat ls {};
    if (lstat(p.c_str(), &ls) != 0) {
      if (errno == ENOENT && !reachable) {
        resolved = p;
        exists = false;
        return true;
      }
      error = path + ": cannot find the file it leads to (" + p + ": " + SystemError() + ")";
      return false;
    }
    if (!S_ISLNK(ls.st_mode)) {
      if (!reachable || ls.st_dev != through.st_dev || ls.st_ino != through.st_ino) {
        error = path + ": cannot find the file it leads to";
        return false;
      }
      resolved = p;
      st = ls;
      exists = true;
      return true;
    }
    if (hops == 40) {
      error = path + ": too many levels of links";
      return false;
    }
    std::vector<char> text(static_cast<size_t>(ls.st_size > 0 ? ls.st_size : 255) + 2);
    const ssize_t n = readlink(p.c_str(), text.data(), text.size());
    if (n <= 0 || static_cast<size_t>(n) >= text.size()) {
      error = path + ": cannot read the link " + p;
      return false;
    }
    const std::string link(text.data(), static_cast<size_t>(n));
    if (link[0] == '/') {
      p = link;
    } else {
      std::string folder, base;
      SplitPath(p, folder, base);
      p = (folder == "/" ? "" : folder) + "/" + link;
    }
  }
}

}  // namespace

bool AtomicFile::Create(const std::string& target, std::string& error) {
  Abandon();
  shown_ = target;
  std::string resolved;
  struct stat st {};
  bool exists = false;
  if (!ResolveTarget(target, resolved, st, exists, error)) return false;
  SplitPath(resolved, folder_, base_);
  if (base_.empty() || base_ == "." || base_ == ".." || resolved.back() == '/') {
    error = target + ": not a file name";
    return false;
  }
  keepMode_ = exists;
  mode_ = st.st_mode & 07777;
  uid_ = st.st_uid;
  gid_ = st.st_gid;
  folderFd_ = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) {
    error = target + ": cannot create a file in " + folder_ + " (" + SystemError() + ")";
    return false;
  }
  {
    // No handler may run between the creation and the registration.
    FatalSignalBlock block;
    for (int attempt = 0; attempt < 64; ++attempt) {
      const std::string name = ".tarvex-" + RandomSuffix();
      fd_ = openat(folderFd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        temp_ = name;
        slot_ = RegisterTempAt(folderFd_, temp_);
        break;
      }
      if (errno != EEXIST) break;
    }
  }
  if (fd_ < 0) {
    error = target + ": cannot create a file in " + folder_ + " (" + SystemError() + ")";
    Abandon();
    return false;
  }
  return true;
}

int AtomicFile::OpenForReading() const {
  if (folderFd_ < 0 || temp_.empty()) return -1;
  return openat(folderFd_, temp_.c_str(), O_RDONLY | O_CLOEXEC);
}

bool AtomicFile::Finish(std::string& error) {
  if (fd_ < 0) {
    error = shown_ + ": cannot write (the file is not open)";
    Abandon();
    return false;
  }
  if (keepMode_) {
    // The owner first: changing it clears the set-user-ID and set-group-ID bits.
    if (uid_ != geteuid() || gid_ != getegid()) (void)!fchown(fd_, uid_, gid_);
    fchmod(fd_, mode_);
  }
  if (fsync(fd_) != 0 && errno != EINVAL) {
    error = shown_ + ": cannot write (" + SystemError() + ")";
    Abandon();
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    error = shown_ + ": cannot write (" + SystemError() + ")";
    Abandon();
    return false;
  }
  return true;
}

bool AtomicFile::Publish(std::string& error) {
  if (fd_ >= 0 || temp_.empty()) {
    error = shown_ + ": cannot be written (the file is not finished)";
    Abandon();
    return false;
  }
  struct stat held {
  }, now{};
  if (fstat(folderFd_, &held) != 0 || stat(folder_.c_str(), &now) != 0 || held.st_dev != now.st_dev ||
      held.st_ino != now.st_ino) {
    error = shown_ + ": the folder " + folder_ + " was moved or removed while the file was written";
    Abandon();
    return false;
  }
  if (renameat(folderFd_, temp_.c_str(), folderFd_, base_.c_str()) != 0) {
    error = shown_ + ": cannot be written (" + SystemError() + ")";
    Abandon();
    return false;
  }
  UnregisterTemp(slot_);
  slot_ = -1;
  temp_.clear();
  const bool durable = fsync(folderFd_) == 0 || errno == EINVAL;
  if (!durable) error = shown_ + ": written, but its folder cannot be synchronised (" + SystemError() + ")";
  Abandon();
  return durable;
}

void AtomicFile::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlinkat(folderFd_, temp_.c_str(), 0);
  temp_.clear();
  UnregisterTemp(slot_);
  slot_ = -1;
  if (folderFd_ >= 0) close(folderFd_);
  folderFd_ = -1;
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
  const int64_t size = static_cast<int64_t>(bytes.size());
  if (WriteAll(file.fd(), bytes.data(), size) < size) {
    error = path + ": cannot write (" + SystemError() + ")";
    file.Abandon();
    return false;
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
  for (int attempt = 0; attempt < 100 && tempName_.empty(); ++attempt) {
    const std::string name = ".tarvex-" + RandomSuffix();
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
    // No fatal signal while the files change places: an interruption would leave an old file
    // in the temporary folder.
    const FatalSignalBlock held;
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
