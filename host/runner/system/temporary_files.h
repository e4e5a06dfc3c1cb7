// The runner's registry of temporary files and folders: what is still to be removed should the
// program fail or be interrupted. Plain storage, so that RemoveTemporaryFiles may run in a
// signal handler. Each entry is a name relative to an open folder descriptor (AT_FDCWD for a
// plain path), so that a temporary file is found and removed even when its folder was renamed
// while the program ran. Whoever makes a temporary file registers it with no handler able to run
// in between (with the fatal signals blocked, FatalSignalBlock in signals.h, or by registering
// first), and unregisters it once it is renamed into place or removed: AtomicFile
// (atomic_file.h) and StagedFolder (staged_folder.h) do.
#pragma once

#include <cstdint>
#include <string>

// The temporary files the registry holds at once. A client that may leave several pending at
// once checks at compile time that they fit.
constexpr int kTemporaryFileSlots = 528;

// Registers a temporary file or folder; the slot to unregister it with, or -1 when the name is
// too long or every slot is taken (the path is then not removed on interruption).
int RegisterTemp(const std::string& path);
int RegisterTempAt(int folderFd, const std::string& name);
int RegisterFolder(const std::string& path);
int RegisterFolderAt(int folderFd, const std::string& name);
// Forgets a registration; -1 and slots out of range are ignored.
void UnregisterTemp(int slot);
void UnregisterFolder(int slot);

// A file written from an offset of its own (standard output redirected into one, which may hold
// bytes before the run's): cut back to length where the temporary files are removed, never below
// it. One at a time; a registration replaces the one before. fd stays the caller's, open until it unregisters.
void RegisterCutBack(int fd, int64_t length);
void UnregisterCutBack();

// A process that converts one file for a batch (batch.h) tells the batch each temporary file it
// registers and unregisters, so that the batch can remove what the process leaves when it is
// killed outright (SIGKILL), which no handler of its own sees. Called on the registering thread
// after the entry is stored (registered) or cleared, never in a signal handler; folderFd is
// AT_FDCWD for a plain path. Null: nobody is told (the default).
using TemporaryFileObserver = void (*)(bool registered, int slot, int folderFd, const char* name);
void ObserveTemporaryFiles(TemporaryFileObserver observer);

// Removes every registered temporary file, then every registered folder that is empty by then
// (one that holds a file stays), and cuts the registered file back; safe in a signal handler.
void RemoveTemporaryFiles();
