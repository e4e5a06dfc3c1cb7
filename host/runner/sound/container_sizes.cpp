// A RIFF or AIFF file's sizes against the file (container_sizes.h).
#include "host/runner/sound/container_sizes.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "host/runner/sound/riff_chunks.h"
#include "host/runner/system/text.h"

namespace {

// A WAV written as a stream (by ffmpeg or sox into a pipe, then saved) cannot know its length:
// its data chunk says 0xFFFFFFFF or sox's 0x7FFFF000, "as long as it goes on". True when the
// data chunk, found by walking the chunks before it, carries one of those.
bool HasStreamedLength(int fd, int64_t fileSize, bool rifx) {
  ChunkHead data;
  return FindChunkBeforeSamples(FileHeads{fd}, 12, fileSize, rifx, "data", data) &&
         IsStreamedDataSize(data.size);
}

}  // namespace

bool CheckContainerSizes(int fd, int64_t fileSize, const std::string& name, bool strict, ShortEnd& shortEnd,
                         std::string& error) {
  uint8_t head[12];
  if (fileSize < 4 || pread(fd, head, 4, 0) != 4) return true;
  const bool riff = std::memcmp(head, "RIFF", 4) == 0, rifx = std::memcmp(head, "RIFX", 4) == 0;
  const bool form = std::memcmp(head, "FORM", 4) == 0;
  if (!riff && !rifx && !form) return true;
  const bool bigEndian = rifx || form;
  const std::string kind = form ? "FORM" : "RIFF";
  if (fileSize < 12 || pread(fd, head, 12, 0) != 12) {
    error = name + ": truncated " + kind + " header (" + std::to_string(fileSize) + " bytes)";
    return false;
  }
  if (form ? std::memcmp(head + 8, "AIFF", 4) != 0 && std::memcmp(head + 8, "AIFC", 4) != 0
           : std::memcmp(head + 8, "WAVE", 4) != 0) {
    return true;
  }
  // The chunk of the samples, and the bytes in it before them (AIFF's offset and block size).
  const char* dataId = form ? "SSND" : "data";
  const int64_t dataHead = form ? 8 : 0;
  // A streamed WAV declares no length: read to its end, whole.
  if (!form && HasStreamedLength(fd, fileSize, rifx)) return true;
  const int64_t riffSize = Word32(head + 4, bigEndian);
  // One byte of slack: some writers leave out the pad byte after an odd last chunk.
  const bool riffPastEnd = riffSize + 8 > fileSize + 1;
  const std::string riffError = name + ": the " + kind + " header declares " + std::to_string(riffSize) +
                                " bytes, the file holds " + std::to_string(fileSize - 8) + " (truncated or damaged)";
  if (riffPastEnd && strict) {
    error = riffError;
    return false;
  }
  bool ok = true;
  const bool stopped = WalkChunks(FileHeads{fd}, 12, fileSize, bigEndian, [&](const ChunkHead& chunk) {
    const int64_t size = chunk.size;
    const std::string id = chunk.id();
    const int64_t room = fileSize - (chunk.position + 8);
    if (id == dataId) {
      // A container size past the end with the samples whole loses nothing (streaming writers
      // leave such sizes); samples past the end are a short end.
      if (size > room) {
        const int64_t present = std::max<int64_t>(0, room - dataHead);
        if (strict || present == 0) {
          error = name + ": the '" + id + "' chunk declares " + std::to_string(size) + " bytes, only " +
                  std::to_string(room) + " follow (truncated or damaged" +
                  (present == 0 && !strict ? ", no audio at all" : "") + ")";
          ok = false;
          return true;
        }
        shortEnd.truncated = true;
        shortEnd.bytesPromised = std::max<int64_t>(0, size - dataHead);
        shortEnd.bytesPresent = present;
      }
      return true;
    }
    if (size > room) {
      error = name + ": the '" + LibraryMessage(id) + "' chunk declares " + std::to_string(size) + " bytes, only " +
              std::to_string(room) + " follow (truncated or damaged)";
      ok = false;
      return true;
    }
    return false;
  });
  if (stopped) return ok;
  if (riffPastEnd) {
    error = riffError;  // no audio data before the end: not a short recording
    return false;
  }
  return true;  // no data chunk: libsndfile says so
}
