// The registry of temporary files and folders (temporary_files.h).
#include "host/runner/system/temporary_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

namespace {

// Temporary files and folders to remove on failure or interruption; plain storage for the signal
// handler. An entry is in use while its name is
// not empty; its folder descriptor is written first, and the name's first byte last, so that a
// handler never sees half an entry. Threads claim and free slots under gClaim; the handler takes
// no lock.
constexpr int kTempSlots = kTemporaryFileSlots;
// The report's staged folder, and a batch's folder made for it.
constexpr int kFolderSlots = 2;
constexpr size_t kTempPathMax = 4096;

struct Entry {
  int folderFd;
  char name[kTempPathMax];
};
Entry gTempFiles[kTempSlots];
Entry gTempFolders[kFolderSlots];
std::mutex gClaim;
// The file to cut back: in use while its descriptor is not -1, its length written before it.
volatile sig_atomic_t gCutBackFd = -1;
int64_t gCutBackLength = 0;

int RegisterIn(Entry* table, int slots, int folderFd, const std::string& name) {
  if (name.empty() || name.size() >= kTempPathMax) return -1;
  std::lock_guard<std::mutex> lock(gClaim);
  for (int i = 0; i < slots; ++i) {
    if (table[i].name[0] == '\0') {
      table[i].folderFd = folderFd;
      std::memcpy(table[i].name + 1, name.c_str() + 1, name.size());
      std::atomic_signal_fence(std::memory_order_seq_cst);
      table[i].name[0] = name[0];
      return i;
    }
  }
  return -1;
}

std::atomic<TemporaryFileObserver> gObserver{nullptr};

int RegisterFile(int folderFd, const std::string& name) {
  const int slot = RegisterIn(gTempFiles, kTempSlots, folderFd, name);
  if (const TemporaryFileObserver observer = gObserver.load(); observer != nullptr && slot >= 0) {
    observer(true, slot, folderFd, name.c_str());
  }
  return slot;
}

}  // namespace

int RegisterTemp(const std::string& path) { return RegisterFile(AT_FDCWD, path); }

int RegisterTempAt(int folderFd, const std::string& name) { return RegisterFile(folderFd, name); }

int RegisterFolder(const std::string& path) { return RegisterIn(gTempFolders, kFolderSlots, AT_FDCWD, path); }

int RegisterFolderAt(int folderFd, const std::string& name) {
  return RegisterIn(gTempFolders, kFolderSlots, folderFd, name);
}

void UnregisterTemp(int slot) {
  if (slot < 0 || slot >= kTempSlots) return;
  {
    std::lock_guard<std::mutex> lock(gClaim);
    gTempFiles[slot].name[0] = '\0';
  }
  if (const TemporaryFileObserver observer = gObserver.load(); observer != nullptr) {
    observer(false, slot, AT_FDCWD, "");
  }
}

void ObserveTemporaryFiles(TemporaryFileObserver observer) { gObserver.store(observer); }

void UnregisterFolder(int slot) {
  std::lock_guard<std::mutex> lock(gClaim);
  if (slot >= 0 && slot < kFolderSlots) gTempFolders[slot].name[0] = '\0';
}

void RegisterCutBack(int fd, int64_t length) {
  gCutBackFd = -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gCutBackLength = length;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gCutBackFd = fd;
}

void UnregisterCutBack() { gCutBackFd = -1; }

void RemoveTemporaryFiles() {
  const int cutBack = gCutBackFd;
  struct stat st;
  if (cutBack >= 0 && fstat(cutBack, &st) == 0 && st.st_size > gCutBackLength) {
    (void)!ftruncate(cutBack, static_cast<off_t>(gCutBackLength));
  }
  for (const Entry& e : gTempFiles) {
    if (e.name[0] != '\0') unlinkat(e.folderFd, e.name, 0);
  }
  for (const Entry& e : gTempFolders) {
    if (e.name[0] != '\0') unlinkat(e.folderFd, e.name, AT_REMOVEDIR);
  }
}
