// Whole reads and writes on a descriptor: the loops every writer of the runner needs (a write
// may take fewer bytes than asked, a signal may interrupt it), written once; and the standard
// descriptors held against a start without them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// Writes count bytes to fd (at its position, or at offset with WriteAllAt), retrying after
// interruptions. Returns the bytes written: count, or fewer with errno telling why (ENOSPC when
// the descriptor took nothing without an error).
int64_t WriteAll(int fd, const void* bytes, int64_t count);
int64_t WriteAllAt(int fd, const void* bytes, int64_t count, off_t offset);

// Reads up to count bytes from fd, retrying after interruptions, until count or the end.
// Returns the bytes read; failed (when not null) tells a read error (errno set) from the end.
int64_t ReadAll(int fd, void* out, int64_t count, bool* failed = nullptr);

// Opens /dev/null on each of descriptors 0, 1 and 2 that the program started without, so that no
// file the program opens later takes that number (an input read as standard output, a message
// written into an output). Standard input is held for writing and standard output for reading,
// so that using either fails with EBADF as the closed one did; standard error takes the
// messages and drops them. Called first, before any other descriptor is opened.
void HoldStandardDescriptors();
// True when the program started with descriptor fd (0, 1 or 2) closed.
bool StartedClosed(int fd);
