// How a run commits its files (run_files.h).
#include "host/runner/convert/run_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/runner/system/signals.h"
#include "host/runner/system/temporary_files.h"

bool CommitRunFiles(OutputSound& output, AtomicFile* state, std::string& error) {
  if (!output.Finish(error) || (state != nullptr && !state->Finish(error))) return false;
  return output.Publish(error) && (state == nullptr || state->Publish(error));
}

bool BatchFolder::Open(const std::string& path, std::string& error) {
  path_ = path;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  int cause = errno;
  if (path.back() == '/' && cause == ENOENT) {
    // Registered as it is made, with no handler able to run in between: an interruption before
    // any file reaches it removes it (a folder that holds a file stays, rmdir refuses).
    const FatalSignalBlock block;
    made_ = mkdir(path.c_str(), 0777) == 0;
    cause = errno;
    if (made_) slot_ = RegisterFolder(path);
  }
  // Made, or made by another program in the meantime.
  if (made_ || (cause == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return true;
  error = path + ": no such folder, and it cannot be made (" + std::strerror(cause) + ")";
  return false;
}

void BatchFolder::Unmake() {
  if (made_) rmdir(path_.c_str());
  made_ = false;
  Keep();
}

void BatchFolder::Keep() {
  UnregisterFolder(slot_);
  slot_ = -1;
}
