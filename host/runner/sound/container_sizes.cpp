// A RIFF or AIFF file's sizes against the file (container_sizes.h).
#include "host/runner/sound/container_sizes.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/runner/sound/riff_chunks.h"
#include "host/runner/system/text.h"

namespace {

// A WAV written as a stream (by ffmpeg or sox into a pipe, then saved) cannot know its length:
// its data chunk says 0xFFFFFFFF or sox's 0x7FFFF000, "as long as it goes on". True when the
// data chunk, found by walking the chunks before it, carries one of those.
using ByteReader = std::function<bool(int64_t, int64_t, uint8_t*)>;

// Chunk heads through a byte reader.
struct ReaderHeads {
  const ByteReader& read;
  bool operator()(int64_t position, uint8_t* head) const { return read(position, 8, head); }
};

bool HasStreamedLength(const ByteReader& read, int64_t fileSize, bool rifx) {
  ChunkHead data;
  return FindChunkBeforeSamples(ReaderHeads{read}, 12, fileSize, rifx, "data", data) && IsStreamedDataSize(data.size);
}

uint64_t Word64(const uint8_t* p) { return uint64_t{Word32(p + 4, false)} << 32 | Word32(p, false); }

// W64's chunks are named by GUIDs: the four letters, then these twelve bytes ("riff" its own).
constexpr uint8_t kW64Riff[16] = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                  0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
constexpr uint8_t kW64Tail[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

// A short end of the audio data: noted, or refused when strict or when no audio is present.
bool AudioPastEnd(const DeclaredAudio& audio, int64_t fileSize, const std::string& name, bool strict,
                  ShortEnd& shortEnd, std::string& error) {
  const int64_t present = std::max<int64_t>(0, fileSize - audio.start);
  if (audio.bytes < 0 || audio.bytes <= present) return true;
  if (strict || present == 0) {
    error = name + ": the header declares " + std::to_string(audio.bytes) + " bytes of audio, only " +
            std::to_string(present) + " follow (truncated or damaged" +
            (present == 0 && !strict ? ", no audio at all" : "") + ")";
    return false;
  }
  shortEnd.truncated = true;
  shortEnd.bytesPromised = audio.bytes;
  shortEnd.bytesPresent = present;
  return true;
}

// A W64 header whose chunks before the audio data pass the end (or declare less than their own
// head): the position of the first such chunk, -1 when none (or not W64).
int64_t W64Overrun(const ByteReader& read, int64_t end) {
  uint8_t head[40];
  if (!read(0, 16, head) || std::memcmp(head, kW64Riff, 16) != 0) return -1;
  // libsndfile takes the riff GUID for W64 whatever follows: its wave GUID must follow it.
  if (!read(0, 40, head) || std::memcmp(head + 24, "wave", 4) != 0 || std::memcmp(head + 28, kW64Tail, 12) != 0) {
    return 24;
  }
  for (int64_t position = 40; position + 24 <= end;) {
    if (!read(position, 24, head)) return -1;
    const uint64_t size = Word64(head + 16);
    if (std::memcmp(head, "data", 4) == 0 && std::memcmp(head + 4, kW64Tail, 12) == 0) return -1;
    if (size < 24 || size > static_cast<uint64_t>(end - position)) return position;
    position += static_cast<int64_t>((size + 7) & ~uint64_t{7});
  }
  return -1;
}


// The first LIST (or bare INFO) chunk of a WAV or RF64 file, before its samples or after them
// (libsndfile reads both in a file), in which ListWraps finds a sub-chunk; false when none.
bool FindWrappingList(const ByteReader& read, int64_t fileSize, bool bigEndian, bool rf64, ChunkHead& list,
                      ChunkHead& wraps) {
  uint8_t ds64[36];
  const uint64_t rf64DataSize = rf64 && read(12, 36, ds64) ? Word64(ds64 + 16) : 0;
  return WalkChunks(ReaderHeads{read}, 12, fileSize, bigEndian, [&](const ChunkHead& chunk) {
    if (chunk.Is("data")) {
      // Past the samples only when they end inside the file (a streamed size reads to its end).
      const uint64_t size = rf64 && chunk.size == 0xFFFFFFFFu ? rf64DataSize : uint64_t{chunk.size};
      return (!rf64 && IsStreamedDataSize(chunk.size)) ||
             size >= static_cast<uint64_t>(fileSize - (chunk.position + 8));
    }
    if (!chunk.Is("LIST") && !chunk.Is("INFO")) return false;
    list = chunk;
    return ListWraps(read, chunk, fileSize, bigEndian, wraps);
  }) && wraps.position > 0;
}

// Whether no LIST chunk has a sub-chunk that passes it (FindWrappingList); else false, with the
// message in error.
bool ListsFit(const ByteReader& read, int64_t fileSize, bool bigEndian, bool rf64, const std::string& name,
              std::string& error) {
  ChunkHead list, wraps;
  if (!FindWrappingList(read, fileSize, bigEndian, rf64, list, wraps)) return true;
  error = name + ": the '" + LibraryMessage(list.id()) + "' chunk's '" + LibraryMessage(wraps.id()) + "' declares " +
          std::to_string(wraps.size) + " bytes, more than the list holds (damaged)";
  return false;
}
}  // namespace

bool ListWraps(const ByteReader& read, const ChunkHead& list, int64_t end, bool bigEndian, ChunkHead& wraps) {
  // libsndfile's walk: from the list's first four letters on, counting in 32 bits the bytes read,
  // up to the list's size or the end, whichever comes first; "INFO", "adtl" and "exif" are bare
  // four letters, "data" and four zero bytes end the walk, anything else is an id and a size
  // (rounded up to even) that it steps over.
  const int64_t from = list.position + 8;
  const uint32_t length =
      from + int64_t{list.size} > end ? static_cast<uint32_t>(std::max<int64_t>(0, end - from)) : list.size;
  uint32_t done = 0;
  while (done < length) {
    ChunkHead sub;
    sub.position = from + done;
    if (!read(sub.position, 4, sub.bytes)) return false;
    done += 4;
    if (sub.Is("INFO") || sub.Is("adtl") || sub.Is("exif")) continue;
    if (sub.Is("data") || std::memcmp(sub.bytes, "\0\0\0\0", 4) == 0) return false;
    if (!read(sub.position + 4, 4, sub.bytes + 4)) return false;
    done += 4;
    sub.size = Word32(sub.bytes + 4, bigEndian);
    const uint64_t step = uint64_t{sub.size} + (sub.size & 1);
    if (uint64_t{done} + step > UINT32_MAX) {
      wraps = sub;
      return true;
    }
    done = uint64_t{done} + step > length ? length : static_cast<uint32_t>(done + step);
  }
  return false;
}

bool FindDeclaredAudio(const std::function<bool(int64_t, int64_t, uint8_t*)>& read, int64_t end, DeclaredAudio& audio) {
  uint8_t head[40];
  if (!read(0, 12, head)) return false;
  if (std::memcmp(head, ".snd", 4) == 0 || std::memcmp(head, "dns.", 4) == 0) {
    // AU: the data's offset and size after the magic, in its byte order.
    const bool bigEndian = head[0] == '.';
    audio.start = Word32(head + 4, bigEndian);
    const uint32_t size = Word32(head + 8, bigEndian);
    audio.bytes = size == 0xFFFFFFFFu ? -1 : int64_t{size};
    return audio.start >= 24;
  }
  if ((std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0) &&
      std::memcmp(head + 8, "WAVE", 4) == 0) {
    // RF64: the 64-bit sizes in ds64, the first chunk; a data chunk of size 0xFFFFFFFF takes its.
    if (!read(12, 36, head) || std::memcmp(head, "ds64", 4) != 0) return false;
    const uint64_t dataSize = Word64(head + 16);
    ChunkHead data;
    const auto heads = [&read](int64_t position, uint8_t* bytes) { return read(position, 8, bytes); };
    if (!FindChunkBeforeSamples(heads, 12, end, false, "data", data)) return false;
    audio.start = data.position + 8;
    audio.bytes = data.size == 0xFFFFFFFFu ? static_cast<int64_t>(std::min<uint64_t>(dataSize, INT64_MAX)) : data.size;
    return true;
  }
  if (!read(0, 40, head) || std::memcmp(head, kW64Riff, 16) != 0 || std::memcmp(head + 28, kW64Tail, 12) != 0) {
    return false;
  }
  // W64: chunks of a 16-byte GUID and a 64-bit size that counts the 24 bytes of both, each
  // starting at a multiple of 8.
  for (int64_t position = 40; position + 24 <= end;) {
    if (!read(position, 24, head)) return false;
    const uint64_t size = Word64(head + 16);
    if (size < 24) return false;
    if (std::memcmp(head, "data", 4) == 0 && std::memcmp(head + 4, kW64Tail, 12) == 0) {
      audio.start = position + 24;
      audio.bytes = static_cast<int64_t>(std::min<uint64_t>(size - 24, INT64_MAX));
      return true;
    }
    if (size > static_cast<uint64_t>(end - position)) return false;
    position += static_cast<int64_t>((size + 7) & ~uint64_t{7});
  }
  return false;
}

bool AtMostOneFormatChunk(const ByteReader& read, int64_t size) {
  const int64_t end = std::min<int64_t>(size, int64_t{1} << 20);
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(end, 4), 1 << 16)));
  int count = 0;
  // Pieces that overlap by three bytes, so that an id across two is seen once.
  for (int64_t at = 0; at + 4 <= end; at += static_cast<int64_t>(piece.size()) - 3) {
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(piece.size()), end - at);
    if (!read(at, n, piece.data())) break;
    for (int64_t i = 0; i + 4 <= n; ++i) count += std::memcmp(piece.data() + i, "fmt ", 4) == 0;
    if (at + n >= end) break;
  }
  return count <= 1;
}

int64_t W64StreamDataEnd(const ByteReader& read, int64_t headEnd, std::string& problem) {
  uint8_t head[40];
  if (!read(0, 40, head) || std::memcmp(head, kW64Riff, 16) != 0 || std::memcmp(head + 24, "wave", 4) != 0 ||
      std::memcmp(head + 28, kW64Tail, 12) != 0) {
    problem = "a W64 header without its riff and wave GUIDs (damaged)";
    return -1;
  }
  for (int64_t position = 40;; ) {
    if (position + 24 > headEnd || !read(position, 24, head)) {
      problem = position + 24 > headEnd ? "no W64 data chunk in the first " + std::to_string(headEnd >> 20) +
                                              " MiB, in which a stream's header must lie (damaged)"
                                        : "the stream ends after its W64 header's " + std::to_string(position) +
                                              " bytes, before its data chunk (truncated or damaged)";
      return -1;
    }
    const uint64_t size = Word64(head + 16);
    if (size < 24 || size > static_cast<uint64_t>(INT64_MAX - position)) {
      problem = "the W64 chunk at byte " + std::to_string(position) + " declares " + std::to_string(size) +
                " bytes (damaged)";
      return -1;
    }
    if (std::memcmp(head, "data", 4) == 0 && std::memcmp(head + 4, kW64Tail, 12) == 0) {
      return position + static_cast<int64_t>(size);
    }
    if (size > static_cast<uint64_t>(headEnd - position)) {
      problem = "the W64 chunk at byte " + std::to_string(position) + " declares " + std::to_string(size) +
                " bytes, past the first " + std::to_string(headEnd >> 20) +
                " MiB in which a stream's header must lie (damaged)";
      return -1;
    }
    position += static_cast<int64_t>((size + 7) & ~uint64_t{7});
  }
}

bool Rf64WithoutDs64(const ByteReader& read) {
  uint8_t head[16];
  if (!read(0, 12, head) || (std::memcmp(head, "RF64", 4) != 0 && std::memcmp(head, "BW64", 4) != 0) ||
      std::memcmp(head + 8, "WAVE", 4) != 0) {
    return false;
  }
  return !read(12, 4, head) || std::memcmp(head, "ds64", 4) != 0;
}

bool CheckContainerSizes(int fd, int64_t fileSize, const std::string& name, bool strict, ShortEnd& shortEnd,
                         std::string& error) {
  const ByteReader read = [fd, fileSize](int64_t position, int64_t count, uint8_t* out) {
    return position >= 0 && position + count <= fileSize &&
           pread(fd, out, static_cast<size_t>(count), static_cast<off_t>(position)) == count;
  };
  return CheckContainerBytes(read, fileSize, name, strict, shortEnd, error);
}

bool CheckContainerBytes(const ByteReader& read, int64_t fileSize, const std::string& name, bool strict,
                         ShortEnd& shortEnd, std::string& error) {
  uint8_t head[12];
  if (fileSize < 4 || !read(0, 4, head)) return true;
  const bool riff = std::memcmp(head, "RIFF", 4) == 0, rifx = std::memcmp(head, "RIFX", 4) == 0;
  const bool form = std::memcmp(head, "FORM", 4) == 0;
  if (!riff && !rifx && !form) {
    if (Rf64WithoutDs64(read)) {
      error = name + ": an RF64 header without its ds64 chunk first (damaged)";
      return false;
    }
    uint8_t rf64[12];
    if (read(0, 12, rf64) && std::memcmp(rf64 + 8, "WAVE", 4) == 0 &&
        (std::memcmp(rf64, "RF64", 4) == 0 || std::memcmp(rf64, "BW64", 4) == 0) &&
        !ListsFit(read, fileSize, false, true, name, error)) {
      return false;
    }
    const int64_t overrun = W64Overrun(read, fileSize);
    if (overrun >= 0) {
      error = name + ": the W64 chunk at byte " + std::to_string(overrun) +
              " declares more than the file holds, before any audio (damaged)";
      return false;
    }
    DeclaredAudio audio;
    return !FindDeclaredAudio(read, fileSize, audio) || AudioPastEnd(audio, fileSize, name, strict, shortEnd, error);
  }
  const bool bigEndian = rifx || form;
  const std::string kind = form ? "FORM" : "RIFF";
  if (fileSize < 12 || !read(0, 12, head)) {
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
  if (!form && !ListsFit(read, fileSize, rifx, false, name, error)) return false;
  // A streamed WAV declares no length: read to its end, whole.
  if (!form && HasStreamedLength(read, fileSize, rifx)) return true;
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
  const bool stopped = WalkChunks(ReaderHeads{read}, 12, fileSize, bigEndian, [&](const ChunkHead& chunk) {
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
        return true;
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
