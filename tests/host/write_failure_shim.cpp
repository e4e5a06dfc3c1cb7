// Loaded into tarvex-run with LD_PRELOAD by the runner's tests: makes the nth write to a regular
// file fail with ENOSPC (a disk that fills at that write), or, with n = 0, every fsync fail with
// EIO, as TARVEX_TEST_FAILING_WRITE says; or the nth write abort the program, on the thread that
// writes, as a library that finds its heap broken does (TARVEX_TEST_ABORTING_WRITE). Writes to anything else (the
// standard streams, pipes, terminals) pass through untouched. The runner's own calls reach it through the dynamic
// linker; libsndfile writes the output through the runner's virtual I/O, so every write of a sound file passes here.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

long FailingWrite() {
  static const long n = [] {
    const char* text = std::getenv("TARVEX_TEST_FAILING_WRITE");
    return text != nullptr ? std::strtol(text, nullptr, 10) : -1L;
  }();
  return n;
}

long gWrites = 0;

long AbortingWrite() {
  static const long n = [] {
    const char* text = std::getenv("TARVEX_TEST_ABORTING_WRITE");
    return text != nullptr ? std::strtol(text, nullptr, 10) : -1L;
  }();
  return n;
}

std::atomic<long> gWritesToAbortAt{0};

bool RegularFile(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t count) {
  if (fd > 2 && AbortingWrite() > 0 && RegularFile(fd) && ++gWritesToAbortAt == AbortingWrite()) std::abort();
  if (fd > 2 && FailingWrite() > 0 && RegularFile(fd) && ++gWrites == FailingWrite()) {
    errno = ENOSPC;
    return -1;
  }
  return syscall(SYS_write, fd, data, count);
}

extern "C" int fsync(int fd) {
  if (FailingWrite() == 0 && RegularFile(fd)) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}
