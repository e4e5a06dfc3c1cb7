// libsndfile keeps the error code and the header log of the last file it opened in globals of
// its own, and writes them in every open and close: the runner's threads (a batch converts
// several files at once) open and close files only while holding this lock, and read the
// library's error of a failed open before letting it go. Reading and writing an open file
// touch that file's own state alone and need no lock.
#pragma once

#include <mutex>

inline std::mutex& SndfileLock() {
  static std::mutex lock;
  return lock;
}
