// The chunks of a RIFF-style container (riff_chunks.h).
#include "host/runner/sound/riff_chunks.h"

#include <unistd.h>

// Converts the 32-bit words of chunk heads in either byte order, fetches heads from a descriptor
// for WalkChunks, and classifies data sizes and chunk ids.
uint32_t Word32(const uint8_t* p, bool bigEndian) {
  return bigEndian ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                   : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
}

void PutWord32(uint8_t* p, uint32_t value, bool bigEndian) {
  // The lowest byte goes first, to p[0] or p[3]: 0x01020304 is stored as 04 03 02 01
  // little-endian, 01 02 03 04 big-endian.
  for (int i = 0; i < 4; ++i) p[bigEndian ? 3 - i : i] = static_cast<uint8_t>(value >> (8 * i));
}

bool FileHeads::operator()(int64_t position, uint8_t* head) const {
  // A short read fails like an error, so the walk ends rather than use a partly filled head.
  return pread(fd, head, 8, static_cast<off_t>(position)) == 8;
}

bool IsStreamedDataSize(uint32_t size) { return size == 0xFFFFFFFFu || size == 0x7FFFF000u; }

bool IsTrailingChunkId(const uint8_t* id) {
  static const char* const kIds[] = {"LIST", "cue ", "smpl", "inst", "bext", "id3 ", "ID3 ", "PEAK", "fact",
                                     "acid", "iXML", "_PMX", "JUNK", "junk", "PAD ", "cart", "levl", "plst",
                                     "DISP", "afsp", "strc", "umid", "axml", "chna", "labl", "note", "ltxt"};
  for (const char* known : kIds) {
    // Compares exactly four bytes, so id needs no terminator, and case and trailing spaces count.
    if (std::memcmp(id, known, 4) == 0) return true;
  }
  return false;
}
