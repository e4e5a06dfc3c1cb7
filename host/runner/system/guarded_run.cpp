// The run's exceptions and its standard output as failures (guarded_run.h).
#include "host/runner/system/guarded_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <system_error>

#include "host/runner/system/exit_status.h"
#include "host/runner/system/messages.h"
#include "host/runner/system/posix_io.h"

// Turns whatever can still go wrong at the end of a run into one line and kExitFailure. The catch
// clauses go from the most derived type to the most general, since std::bad_alloc and
// std::system_error are both std::exception and would otherwise lose their own wording.
int RunGuarded(const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return Fail(kExitFailure, "out of memory");
  } catch (const std::system_error& e) {
    if (e.code() == std::errc::resource_unavailable_try_again)
      return Fail(kExitFailure, "cannot start a thread (" + std::string(e.what()) + ")");
    return Fail(kExitFailure, e.what());
  } catch (const std::exception& e) {
    return Fail(kExitFailure, e.what());
  } catch (...) {
    return Fail(kExitFailure, "stopped by an unknown exception");
  }
}

int FinishStandardOutput(int status) {
  // Cleared so that a cause found below comes from this flush; when only ferror reports an earlier
  // failed write, errno stays 0 and the line gives no reason.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (!flushed) {
    const int cause = errno;
    return Fail(kExitFailure, std::string("cannot write the standard output") +
                                  (StartedClosed(STDOUT_FILENO) ? " (it is closed)"
                                   : cause != 0                 ? " (" + std::string(std::strerror(cause)) + ")"
                                                                : ""));
  }
  return status;
}
