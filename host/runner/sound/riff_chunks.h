// The chunks of a RIFF-style container (RIFF and RIFX WAV, AIFF's FORM): each an 8-byte head,
// four letters and a 32-bit size in the container's byte order, then that many bytes and a pad
// byte after an odd size. One walk over the heads serves every reader of them (the input's size
// checks, the output's header, a stream's header); it trusts no size: a walk ends where the next
// head would pass the end it is given.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

uint32_t Word32(const uint8_t* p, bool bigEndian);
void PutWord32(uint8_t* p, uint32_t value, bool bigEndian);

struct ChunkHead {
  int64_t position = 0;  // of the head; its bytes follow at position + 8
  uint32_t size = 0;     // as declared
  uint8_t bytes[8] = {};

  bool Is(const char* id) const { return std::memcmp(bytes, id, 4) == 0; }
  std::string id() const { return std::string(reinterpret_cast<const char*>(bytes), 4); }
};

// Visits the chunk heads from `from` (the first chunk, past the container's head) while a whole
// head lies before `end`; read(position, head) fetches a head's 8 bytes, visit(chunk) returns
// true to stop there. True when visit stopped the walk; false when the chunks ran out first or a
// head could not be read.
template <typename ReadHead, typename Visit>
bool WalkChunks(ReadHead read, int64_t from, int64_t end, bool bigEndian, Visit visit) {
  for (int64_t position = from; position + 8 <= end;) {
    ChunkHead chunk;
    chunk.position = position;
    if (!read(position, chunk.bytes)) return false;
    chunk.size = Word32(chunk.bytes + 4, bigEndian);
    if (visit(static_cast<const ChunkHead&>(chunk))) return true;
    position += 8 + int64_t{chunk.size} + (chunk.size & 1);
  }
  return false;
}

// Chunk heads read from a descriptor (pread: its offset stays where it is).
struct FileHeads {
  int fd;
  bool operator()(int64_t position, uint8_t* head) const;
};

// Chunk heads in memory, which the walk's end keeps within the bytes.
struct MemoryHeads {
  const uint8_t* bytes;
  bool operator()(int64_t position, uint8_t* head) const {
    std::memcpy(head, bytes + position, 8);
    return true;
  }
};

// The chunk `id` when it comes before the samples' chunk ("data" itself included); false when
// the samples' chunk comes first, or no such chunk is found.
template <typename ReadHead>
bool FindChunkBeforeSamples(ReadHead read, int64_t from, int64_t end, bool bigEndian, const char* id,
                            ChunkHead& found) {
  bool isId = false;
  WalkChunks(read, from, end, bigEndian, [&](const ChunkHead& chunk) {
    isId = chunk.Is(id);
    if (isId) found = chunk;
    return isId || chunk.Is("data");
  });
  return isId;
}

// A WAV data size that says "as long as it goes on": what ffmpeg (0xFFFFFFFF) and sox
// (0x7FFFF000) write into a pipe, where they cannot come back to set it.
bool IsStreamedDataSize(uint32_t size);
// True when the four bytes at id name a chunk that writers put after a WAV's samples (LIST,
// cue , smpl, id3 , ...): where a data chunk's declared size ends in front of one, the samples
// end there; anything else there is more samples.
bool IsTrailingChunkId(const uint8_t* id);
