// The registry of temporary files and folders (temporary_files.h).
#include "host/runner/temporary_files.h"

#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace {

// Temporary files and folders to remove on failure or interruption; plain storage for the signal
// handler. A sound output, a state file and the files of one staged folder can be pending at once.
constexpr int kTempSlots = 4 + kMaxStagedFiles;
constexpr int kFolderSlots = 1;
constexpr size_t kTempPathMax = 4096;
char gTempPaths[kTempSlots][kTempPathMax];
char gTempFolders[kFolderSlots][kTempPathMax];

int RegisterIn(char (*table)[kTempPathMax], int slots, const std::string& path) {
  if (path.size() >= kTempPathMax) return -1;
  for (int i = 0; i < slots; ++i) {
    if (table[i][0] == '\0') {
      std::memcpy(table[i], path.c_str(), path.size() + 1);
      return i;
    }
  }
  return -1;
}

}  // namespace

int RegisterTemp(const std::string& path) { return RegisterIn(gTempPaths, kTempSlots, path); }

int RegisterFolder(const std::string& path) { return RegisterIn(gTempFolders, kFolderSlots, path); }

void UnregisterTemp(int slot) {
  if (slot >= 0 && slot < kTempSlots) gTempPaths[slot][0] = '\0';
}

void UnregisterFolder(int slot) {
  if (slot >= 0 && slot < kFolderSlots) gTempFolders[slot][0] = '\0';
}

void RemoveTemporaryFiles() {
  for (int i = 0; i < kTempSlots; ++i) {
    if (gTempPaths[i][0] != '\0') unlink(gTempPaths[i]);
  }
  for (int i = 0; i < kFolderSlots; ++i) {
    if (gTempFolders[i][0] != '\0') rmdir(gTempFolders[i]);
  }
}
