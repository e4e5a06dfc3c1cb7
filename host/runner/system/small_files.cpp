// Whole small files (small_files.h).
#include "host/runner/system/small_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/runner/system/posix_io.h"
#include "host/runner/system/text.h"

// Reads a small file whole into memory, or writes one through an AtomicFile. A file longer than
// limit still returns true, cut to limit + 1 bytes: with limit 100, a file of 250 bytes gives 101,
// so the caller has to compare the size. On failure bytes is left empty.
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
  // One byte past the limit tells a file that is too long.
  bytes.resize(limit + 1);
  bool failed = false;
  const int64_t got = ReadAll(fd, bytes.data(), static_cast<int64_t>(bytes.size()), &failed);
  if (failed) {
    error = path + ": cannot read (" + SystemError() + ")";
    bytes.clear();
    close(fd);
    return false;
  }
  bytes.resize(static_cast<size_t>(got));
  close(fd);
  return true;
}

// Leaves the file written but not yet at its path: the caller still has to call Commit, or the
// temporary file is removed when the AtomicFile is destroyed.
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
