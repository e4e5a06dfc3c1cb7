// A RIFF (WAV) or AIFF file's own sizes held against the file before libsndfile reads it:
// libsndfile quietly shortens a file whose header declares more than the file holds, so a
// truncated or damaged file would pass for a shorter recording. Knows nothing of the effect or
// the command line.
#pragma once

#include <cstdint>
#include <string>

// An input that ends before its header says (an interrupted recording): what the header
// promised. The frames found are those read.
struct ShortEnd {
  bool truncated = false;
  int64_t framesPromised = -1;                    // -1 when the header gives bytes only
  int64_t bytesPromised = -1, bytesPresent = -1;  // of the audio data, where the container says (RIFF)
};

// Every chunk up to the audio data must fit in the file of fileSize bytes at fd. A data chunk
// that runs past the file's end, or a container size past it, is a short end (an interrupted
// recording): noted in shortEnd, and refused only when strict. Anything else that does not fit
// is damage: false with a one-line message naming the file (name). Files of other containers,
// and a WAV written as a stream (which declares no length), pass.
bool CheckContainerSizes(int fd, int64_t fileSize, const std::string& name, bool strict, ShortEnd& shortEnd,
                         std::string& error);
