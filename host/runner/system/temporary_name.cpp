// Names for temporary files and folders (temporary_name.h).
#include "host/runner/system/temporary_name.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "host/runner/system/numbers.h"

std::string TemporaryName() {
  // Atomic: files are made on several threads at once.
  static std::atomic<uint64_t> counter{0};
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t state = (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
                   (static_cast<uint64_t>(now.tv_sec) << 20) ^ (++counter << 40);
  uint64_t z = SplitMix64(state);
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string text = ".tarvex-";
  for (int i = 0; i < 6; ++i, z /= 62) text += kLetters[z % 62];
  return text;
}
