// Whole reads and writes on a descriptor: the loops every writer of the runner needs (a write
// may take fewer bytes than asked, a signal may interrupt it), written once.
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
