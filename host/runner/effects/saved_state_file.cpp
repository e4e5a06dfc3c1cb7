#include "host/runner/effects/saved_state_file.h"

#include <cstddef>

#include "host/runner/system/small_files.h"
#include "ui/settings_limits.h"

bool ReadSavedStateFile(const std::string& path, std::vector<uint8_t>& state, std::string& error) {
  constexpr size_t kSize = kSavedStateBytes;
  // The read stops once past the size: a longer file is only known to hold more.
  if (!ReadSmallFile(path, kSize, state, error)) return false;
  if (state.size() != kSize) {
    error = path + ": a saved state is " + std::to_string(kSize) + " bytes, this file holds " +
            (state.size() > kSize ? "more" : std::to_string(state.size()));
    return false;
  }
  return true;
}
