// Whole small files: one read into memory, one written through an AtomicFile (atomic_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/runner/system/atomic_file.h"

// Reads the file at path into bytes: all of it, or its first limit + 1 bytes when it holds more
// (enough to tell that it is too long; limit + 1 bytes are held while it reads). False with a
// message when it cannot be opened or read, or is a folder.
bool ReadSmallFile(const std::string& path, size_t limit, std::vector<uint8_t>& bytes, std::string& error);
// Creates file for path and writes bytes into it; the caller commits it. False with a message,
// the file abandoned, otherwise.
bool WriteSmallFile(AtomicFile& file, const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
