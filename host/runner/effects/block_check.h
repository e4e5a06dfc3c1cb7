// What a bank's Process answers when a channel's blocks were not all written: the one message
// both banks give (the module's objects through the reference host, or the engines in process).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// False with the message naming the first channel whose blocks were not all written.
inline bool AllBlocksWritten(const std::vector<uint8_t>& written, std::string& error) {
  for (size_t c = 0; c < written.size(); ++c) {
    if (!written[c]) {
      error = "the plug-in skipped a block of channel " + std::to_string(c + 1) + " (Process wrote no output)";
      return false;
    }
  }
  return true;
}
