// The atomic outputs, the staged folder and the small files (atomic_files.h).
#include "host/runner/atomic_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool StagedFolder::Create(const std::string& target, std::string& error) {
  Abandon();
  target_ = target;
  std::string folder, base;
  SplitPath(target, folder, base);
  if (base.empty() || base == "." || base == ".." || base == "/") {
    error = target + ": not a folder name that can be made";
    return false;
  }
  struct stat st;
  if (stat(target.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    error = target + ": exists and is not a folder";
    return false;
  }
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = target + ": the folder " + folder + " does not exist";
    return false;
  }
  std::string pattern = (folder == "/" ? "" : folder) + "/." + base + ".tarvex-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    error = target + ": cannot create a folder in " + folder + " (" + SystemError() + ")";
    return false;
  }
  temp_ = buffer.data();
  folderSlot_ = RegisterFolder(temp_);
  // mkdtemp makes the folder private; the result gets the permissions of any new folder.
  const mode_t mask = umask(0);
  umask(mask);
  chmod(temp_.c_str(), 0777 & ~mask);
  return true;
}

bool StagedFolder::Write(const std::string& name, const std::string& contents, std::string& error) {
  const std::string shown = target_ + "/" + name;
  if (temp_.empty() || name.empty() || name.find('/') != std::string::npos || name[0] == '.' ||
      names_.size() >= static_cast<size_t>(kMaxFiles)) {
    error = shown + ": cannot be staged";
    return false;
  }
  const std::string path = temp_ + "/" + name;
  const int slot = RegisterTemp(path);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
  if (close(fd) != 0) {
    error = shown + ": cannot write (" + SystemError() + ")";
    return false;
  }
  return true;
}

bool StagedFolder::Commit(std::string& error) {
  struct stat st;
  if (stat(target_.c_str(), &st) != 0) {
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
      error = target_ + ": cannot be made (" + SystemError() + ")";
      Abandon();
      return false;
    }
  } else {
    // Every file is complete before the first is moved; each move replaces one file whole.
    for (size_t i = 0; i < names_.size(); ++i) {
      const std::string from = temp_ + "/" + names_[i], to = target_ + "/" + names_[i];
      if (rename(from.c_str(), to.c_str()) != 0) {
        error = to + ": cannot be written (" + SystemError() + ")";
        Abandon();
        return false;
      }
      UnregisterTemp(slots_[i]);
      slots_[i] = -1;
    }
    rmdir(temp_.c_str());
  }
  Forget();
  return true;
}

void StagedFolder::Abandon() {
  if (!temp_.empty()) {
    for (const std::string& name : names_) unlink((temp_ + "/" + name).c_str());
    rmdir(temp_.c_str());
  }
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
  temp_.clear();
}
