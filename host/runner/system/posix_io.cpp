// Whole reads and writes on a descriptor (posix_io.h).
#include "host/runner/system/posix_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Moves whole buffers through descriptors and keeps the three standard ones occupied. Repeat calls
// step with the bytes done so far until count is reached: if a write of 10 takes 4, the next
// starts at byte 4 and asks for 6. A zero result becomes ENOSPC, which also stops the loop from
// spinning.
template <typename Step>
int64_t Repeat(int64_t count, Step step) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = step(done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0) {
      errno = ENOSPC;
      break;
    }
    done += n;
  }
  return done;
}

}  // namespace

int64_t WriteAll(int fd, const void* bytes, int64_t count) {
  const char* from = static_cast<const char*>(bytes);
  return Repeat(count, [&](int64_t done) { return write(fd, from + done, static_cast<size_t>(count - done)); });
}

int64_t WriteAllAt(int fd, const void* bytes, int64_t count, off_t offset) {
  const char* from = static_cast<const char*>(bytes);
  return Repeat(count, [&](int64_t done) {
    return pwrite(fd, from + done, static_cast<size_t>(count - done), offset + static_cast<off_t>(done));
  });
}

int64_t ReadAll(int fd, void* out, int64_t count, bool* failed) {
  char* to = static_cast<char*>(out);
  int64_t done = 0;
  if (failed != nullptr) *failed = false;
  while (done < count) {
    const ssize_t n = read(fd, to + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    // A failure keeps the bytes already read in the result, so a short count alone does not tell
    // an error from the end.
    if (n < 0 && failed != nullptr) *failed = true;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

namespace {

// Set by HoldStandardDescriptors and read by StartedClosed, as afterwards the held descriptors
// look open.
bool gStartedClosed[3] = {false, false, false};

}  // namespace

void HoldStandardDescriptors() {
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    gStartedClosed[fd] = true;
    // The lowest free number: fd itself, as those below it are open.
    const int held = open("/dev/null", fd == STDOUT_FILENO ? O_RDONLY : O_WRONLY);
    // Should open return another number, the descriptor is moved into place and the extra one
    // closed.
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

bool StartedClosed(int fd) { return fd >= 0 && fd < 3 && gStartedClosed[fd]; }
