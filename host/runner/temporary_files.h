// The runner's registry of temporary files and folders: what is still to be removed should the
// program fail or be interrupted. Plain storage, so that RemoveTemporaryFiles may run in a
// signal handler. The atomic outputs (atomic_files.h) register what they create and unregister
// it once it is renamed into place or removed; the report's staged folder uses it the same way.
#pragma once

#include <string>

// The most files one staged folder holds (StagedFolder::kMaxFiles).
constexpr int kMaxStagedFiles = 8;

// Registers a temporary file or folder; the slot to unregister it with, or -1 when the path is
// too long or every slot is taken (the path is then not removed on interruption).
int RegisterTemp(const std::string& path);
int RegisterFolder(const std::string& path);
// Forgets a registration; -1 and slots out of range are ignored.
void UnregisterTemp(int slot);
void UnregisterFolder(int slot);

// Removes every registered temporary file, then every registered temporary folder (empty by
// then); safe in a signal handler.
void RemoveTemporaryFiles();
