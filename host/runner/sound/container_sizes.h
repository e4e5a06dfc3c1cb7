// A RIFF (WAV, RF64), W64, AU or AIFF file's own sizes held against the file before libsndfile reads it:
// libsndfile quietly shortens a file whose header declares more than the file holds, so a
// truncated or damaged file would pass for a shorter recording. Knows nothing of the effect or
// the command line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// An input that ends before its header says (an interrupted recording): what the header
// promised. The frames found are those read.
struct ShortEnd {
  bool truncated = false;
  int64_t framesPromised = -1;                    // -1 when the header gives bytes only
  int64_t bytesPromised = -1, bytesPresent = -1;  // of the audio data, where the container says (RIFF)
};

// The audio data of an RF64, W64 or AU container, as its header declares it: where it starts,
// and its bytes (-1 when the header says "unknown": AU's 0xFFFFFFFF).
struct DeclaredAudio {
  int64_t start = -1;
  int64_t bytes = -1;
};
// Finds it in the head of a file or stream whose bytes [0, end) read(position, count, out)
// fetches (false past what it holds). False for other containers, or when the head ends first.
bool FindDeclaredAudio(const std::function<bool(int64_t, int64_t, uint8_t*)>& read, int64_t end, DeclaredAudio& audio);

// In a LIST (or bare INFO) chunk: the first sub-chunk whose size, added to the bytes libsndfile
// has counted in the list, passes 32 bits (it would step back by the wrapped size and read the
// same head for ever). end is the end of the file, or of what a stream holds in memory.
struct ChunkHead;
bool ListWraps(const std::function<bool(int64_t, int64_t, uint8_t*)>& read, const ChunkHead& list, int64_t end,
               bool bigEndian, ChunkHead& wraps);

// A W64 stream's header, read as libsndfile reads it (which takes any bytes that start with
// "riff" for W64 and, told no length, walks a chunk that passes the stream's end for ever): every
// chunk before the data chunk lies whole in the first headEnd bytes. The byte at which the data
// chunk ends, as declared; -1 with the reason in problem when the header is not so.
int64_t W64StreamDataEnd(const std::function<bool(int64_t, int64_t, uint8_t*)>& read, int64_t headEnd,
                         std::string& problem);

// Whether bytes [0, size) that read fetches hold "fmt " at most once in their first MiB, at any
// byte (a scan, not a walk: libsndfile's own walk may land on any of them). With two, libsndfile
// may keep a channel map sized for one format chunk's channels and report the other's
// (ReadMetadata).
bool AtMostOneFormatChunk(const std::function<bool(int64_t, int64_t, uint8_t*)>& read, int64_t size);

// An RF64 (or BW64) header without the ds64 chunk that must come first: libsndfile, told no
// length (a stream), walks such a header for ever. False for any other bytes.
bool Rf64WithoutDs64(const std::function<bool(int64_t, int64_t, uint8_t*)>& read);

// Every chunk up to the audio data must fit in the file of fileSize bytes at fd. A data chunk
// that runs past the file's end, or a container size past it, is a short end (an interrupted
// recording): noted in shortEnd, and refused only when strict. Anything else that does not fit
// is damage: false with a one-line message naming the file (name). RF64, W64 and AU files have
// their audio data's size held against the file alike. Files of other containers, and a WAV
// written as a stream (which declares no length), pass.
// No LIST chunk of a WAV or RF64 file, before the audio data or after it, may hold a sub-chunk
// that ListWraps finds.
bool CheckContainerSizes(int fd, int64_t fileSize, const std::string& name, bool strict, ShortEnd& shortEnd,
                         std::string& error);
// The same over bytes [0, size) that read(position, count, out) fetches: a stream held whole in
// memory is checked as a file of its size is.
bool CheckContainerBytes(const std::function<bool(int64_t, int64_t, uint8_t*)>& read, int64_t size,
                         const std::string& name, bool strict, ShortEnd& shortEnd, std::string& error);
