// The file that appears only when complete (atomic_file.h).
#include "host/runner/system/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/runner/system/paths.h"
#include "host/runner/system/signals.h"
#include "host/runner/system/temporary_files.h"
#include "host/runner/system/temporary_name.h"
#include "host/runner/system/text.h"

namespace {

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
  std::string p, why;
  if (!FollowLinks(path, p, why)) {
    error = path + ": " + why;
    return false;
  }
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
  if (!reachable || ls.st_dev != through.st_dev || ls.st_ino != through.st_ino) {
    error = path + ": cannot find the file it leads to";
    return false;
  }
  resolved = p;
  st = ls;
  exists = true;
  return true;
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
      const std::string name = TemporaryName();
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
