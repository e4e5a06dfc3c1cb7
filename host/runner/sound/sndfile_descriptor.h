// libsndfile reading a descriptor that stays the caller's: libsndfile 1.2 closes the descriptor
// it is given when the open fails, whatever it is told, and a descriptor closed twice may by then
// be another thread's file. It gets a duplicate of its own (closed with the SNDFILE, or by the
// failed open). Opened under SndfileLock (sndfile_lock.h), as every open is.
#pragma once

#include <sndfile.h>

// The file at fd opened for reading; null when it cannot be (sf_error(nullptr) tells why, unless
// the descriptor could not be duplicated).
SNDFILE* OpenDescriptor(int fd, SF_INFO* info);
