// The saved state a run loads into its effect objects before configuring them (--load-state):
// a file that holds exactly the effect's saved state, kSavedStateBytes bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads the state saved at path. False with a one-line message when the file cannot be read or
// is not exactly one saved state long.
bool ReadSavedStateFile(const std::string& path, std::vector<uint8_t>& state, std::string& error);
