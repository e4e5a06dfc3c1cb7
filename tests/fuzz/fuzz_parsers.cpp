// Fuzzes the runner's readers of sound files with any bytes: the RIFF and AIFF chunk walks (in
// memory and through a descriptor, which must see the same chunks), the container-size checks
// that run before libsndfile sees a file, libsndfile's open with the metadata read from it and
// scaled to a new rate, and the runner's input opened and read both as a regular file and as a
// stream on a pipe, as standard input would bring it. Every answer must be defined: no crash, no
// read or write outside a buffer, a one-line message for every refusal, and the same samples
// from the file and from the stream for the frames both give.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sndfile.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/runner/sound/container_sizes.h"
#include "host/runner/sound/input_sound.h"
#include "host/runner/sound/riff_chunks.h"
#include "host/runner/sound/sound_metadata.h"
#include "host/runner/sound/virtual_io.h"
#include "tests/fuzz/sequence_log.h"

namespace {

// Samples read from one input at most: the readers' paths, not long decodes.
constexpr int64_t kMaxSamples = 1 << 14;
constexpr size_t kBufferSamples = 4096;

// The distinct sequences of outcomes (what each reader found or refused), reported when the run ends.
SequenceLog g_outcomes("outcome");
void Note(int64_t v) { g_outcomes.Add(static_cast<uint64_t>(v)); }

void Require(bool condition) {
  if (!condition) std::abort();
}

// A refusal is one line that says something.
void CheckMessage(const std::string& message) {
  Require(!message.empty());
  Require(message.find_first_of("\r\n") == std::string::npos);
}

// The input's bytes in a file of the process's own (memory-backed), rewritten for every input.
int InputFile() {
  static const int fd = memfd_create("tarvex-fuzz-input", MFD_CLOEXEC);
  Require(fd >= 0);
  return fd;
}

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The bytes in memory for libsndfile's virtual input.
struct Bytes {
  const uint8_t* data;
  sf_count_t size;
  sf_count_t position = 0;

  sf_count_t Length() { return size; }
  sf_count_t Seek(sf_count_t offset, int whence) {
    const sf_count_t base = whence == SEEK_CUR ? position : whence == SEEK_END ? size : 0;
    if (offset < -base || offset > size - base) return -1;
    position = base + offset;
    return position;
  }
  sf_count_t Read(void* out, sf_count_t count) {
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - position));
    if (n > 0) std::memcpy(out, data + position, static_cast<size_t>(n));
    position += n;
    return n;
  }
  sf_count_t Tell() { return position; }
};

// The chunks a walk visits, as (position, size, id) words.
std::vector<uint32_t> Visited(bool fromFile, int fd, const uint8_t* bytes, int64_t from, int64_t end, bool bigEndian,
                              size_t stopAt) {
  std::vector<uint32_t> seen;
  auto visit = [&](const ChunkHead& chunk) {
    // A head lies whole before the end, after the last one.
    Require(chunk.position >= from && chunk.position + 8 <= end);
    Require(seen.empty() || chunk.position > int64_t{seen[seen.size() - 3]});
    Require(chunk.size == Word32(chunk.bytes + 4, bigEndian));
    uint32_t id;
    std::memcpy(&id, chunk.bytes, 4);
    seen.insert(seen.end(), {static_cast<uint32_t>(chunk.position), chunk.size, id});
    return seen.size() / 3 == stopAt;
  };
  const bool stopped =
      fromFile ? WalkChunks(FileHeads{fd}, from, end, bigEndian, visit) : WalkChunks(MemoryHeads{bytes}, from, end, bigEndian, visit);
  Require(stopped == (seen.size() / 3 == stopAt));
  return seen;
}

void FuzzChunks(FuzzedDataProvider& in, int fd, const uint8_t* bytes, int64_t size) {
  const bool bigEndian = size >= 4 && (std::memcmp(bytes, "RIFX", 4) == 0 || std::memcmp(bytes, "FORM", 4) == 0);
  // Mostly where a container's chunks begin; the walk must hold for any start and end inside the bytes.
  const int64_t from = in.ConsumeBool() ? std::min<int64_t>(12, size) : in.ConsumeIntegralInRange<int64_t>(0, size);
  const int64_t end = in.ConsumeBool() ? size : in.ConsumeIntegralInRange<int64_t>(from, size);
  const size_t stopAt = in.ConsumeIntegralInRange<size_t>(1, 64);
  const std::vector<uint32_t> memory = Visited(false, fd, bytes, from, end, bigEndian, stopAt);
  Require(Visited(true, fd, bytes, from, end, bigEndian, stopAt) == memory);
  for (const char* id : {"data", "fmt ", "ds64", "LIST", "SSND", "COMM"}) {
    ChunkHead inMemory, inFile;
    const bool a = FindChunkBeforeSamples(MemoryHeads{bytes}, from, end, bigEndian, id, inMemory);
    const bool b = FindChunkBeforeSamples(FileHeads{fd}, from, end, bigEndian, id, inFile);
    Require(a == b);
    if (a) {
      Require(inMemory.Is(id) && inMemory.position == inFile.position && inMemory.size == inFile.size);
      Require(inMemory.position >= from && inMemory.position + 8 <= end);
    }
  }
}

bool FuzzContainerSizes(int fd, int64_t size, bool strict) {
  ShortEnd shortEnd;
  std::string error;
  const bool passed = CheckContainerSizes(fd, size, "input", strict, shortEnd, error);
  Note(passed ? (shortEnd.truncated ? 1 : 0) : 2);
  if (!passed) {
    CheckMessage(error);
  } else if (shortEnd.truncated) {
    Require(shortEnd.bytesPresent >= 0 && shortEnd.bytesPresent < shortEnd.bytesPromised);
  }
  return passed;
}

// value × up / every rounded to nearest, or -1 past 32 bits.
int64_t Scaled(uint32_t value, int64_t up, int64_t every) {
  const uint64_t v = (uint64_t{value} * static_cast<uint64_t>(up) + static_cast<uint64_t>(every) / 2) /
                     static_cast<uint64_t>(every);
  return v > UINT32_MAX ? -1 : static_cast<int64_t>(v);
}

// The metadata libsndfile reads from the bytes, scaled by any pair of factors the runner's rate
// plan can give (1 to 200 each): every position kept is the input's, scaled and rounded, and a
// part is left out only when one of its positions does not fit, with its name in lost.
void FuzzMetadata(FuzzedDataProvider& in, const uint8_t* bytes, int64_t size) {
  Bytes memory{bytes, size};
  SF_INFO info{};
  SNDFILE* file = VirtualIo<Bytes>::Open(memory, SFM_READ, info);
  Note(file == nullptr ? -1 : info.format);
  if (file == nullptr) return;
  const auto held = [bytes, size](int64_t position, int64_t count, uint8_t* out) {
    if (position < 0 || position + count > size) return false;
    std::memcpy(out, bytes + position, static_cast<size_t>(count));
    return true;
  };
  const SoundMetadata read = ReadMetadata(file, info.channels, AtMostOneFormatChunk(held, size));
  sf_close(file);
  Note(read.hasBroadcast | (read.cues.empty() ? 0 : 2) | (read.hasInstrument ? 4 : 0) | (read.channelMap.empty() ? 0 : 8));
  Require(read.cues.size() <= kMaxCuePoints);
  Require(read.instrument.loop_count >= 0 && read.instrument.loop_count <= 16);
  Require(read.channelMap.empty() || read.channelMap.size() == static_cast<size_t>(info.channels));
  const int64_t up = in.ConsumeIntegralInRange<int64_t>(1, 200);
  const int64_t every = in.ConsumeIntegralInRange<int64_t>(1, 200);
  std::vector<std::string> lost;
  const SoundMetadata scaled = ScaleMetadata(read, up, every, lost);
  Note(static_cast<int64_t>(lost.size()));
  for (const std::string& name : lost) CheckMessage(name);
  // Cue points: those kept, in order, are input points with their positions scaled.
  bool cuesFit = true;
  for (const SF_CUE_POINT& cue : read.cues) cuesFit = cuesFit && Scaled(cue.position, up, every) >= 0 &&
                                                      Scaled(cue.sample_offset, up, every) >= 0;
  if (cuesFit) Require(scaled.cues.size() == read.cues.size());
  if (scaled.cues.size() < read.cues.size()) Require(!lost.empty());
  size_t next = 0;
  for (const SF_CUE_POINT& kept : scaled.cues) {
    auto same = [&](const SF_CUE_POINT& cue) {
      return cue.indx == kept.indx && int64_t{kept.position} == Scaled(cue.position, up, every) &&
             int64_t{kept.sample_offset} == Scaled(cue.sample_offset, up, every);
    };
    while (next < read.cues.size() && !same(read.cues[next])) ++next;
    Require(next < read.cues.size());
    ++next;
  }
  // Loops likewise: those kept, in order, are input loops with their ends scaled.
  Require(scaled.hasInstrument == read.hasInstrument);
  if (read.hasInstrument) {
    bool loopsFit = true;
    for (int i = 0; i < read.instrument.loop_count; ++i) {
      loopsFit = loopsFit && Scaled(read.instrument.loops[i].start, up, every) >= 0 &&
                 Scaled(read.instrument.loops[i].end, up, every) >= 0;
    }
    Require(scaled.instrument.loop_count >= 0 && scaled.instrument.loop_count <= read.instrument.loop_count);
    if (loopsFit) Require(scaled.instrument.loop_count == read.instrument.loop_count);
    if (scaled.instrument.loop_count < read.instrument.loop_count) Require(!lost.empty());
    int from = 0;
    for (int k = 0; k < scaled.instrument.loop_count; ++k) {
      const auto& kept = scaled.instrument.loops[k];
      auto same = [&](int i) {
        return int64_t{kept.start} == Scaled(read.instrument.loops[i].start, up, every) &&
               int64_t{kept.end} == Scaled(read.instrument.loops[i].end, up, every) &&
               kept.mode == read.instrument.loops[i].mode && kept.count == read.instrument.loops[i].count;
      };
      while (from < read.instrument.loop_count && !same(from)) ++from;
      Require(from < read.instrument.loop_count);
      ++from;
    }
  }
  if (read.hasBroadcast && !scaled.hasBroadcast) Require(!lost.empty());
  Require(scaled.channelMap == read.channelMap);
}

// Whether the four bytes at p are id. The scans below run it at every byte of an input: a byte
// compare, not memcmp, whose interception (the sanitizer's and libFuzzer's) took a quarter of
// this fuzzer's time there.
bool IsId(const uint8_t* p, const char* id) {
  return p[0] == static_cast<uint8_t>(id[0]) && p[1] == static_cast<uint8_t>(id[1]) &&
         p[2] == static_cast<uint8_t>(id[2]) && p[3] == static_cast<uint8_t>(id[3]);
}

// The runner's input on path read to its end (or kMaxSamples): the samples it gives, or none
// when it refuses the input.
struct Decoded {
  int format = 0, rate = 0, channels = 0;
  std::vector<double> samples;
};

bool ReadInput(const std::string& path, bool strict, Decoded& decoded) {
  InputSound input;
  std::string error;
  if (!input.Open(path, error, strict)) {
    Note(-2);
    CheckMessage(error);
    return false;
  }
  Note(input.format());
  const int channels = input.channels();
  decoded = {input.format(), input.sampleRate(), channels, {}};
  std::vector<double>& samples = decoded.samples;
  Require(channels > 0 && input.sampleRate() > 0);
  const int64_t frames = std::max<int64_t>(1, static_cast<int64_t>(kBufferSamples) / channels);
  std::vector<double> buffer(static_cast<size_t>(frames * channels));
  while (static_cast<int64_t>(samples.size()) < kMaxSamples) {
    const int64_t n = input.Read(buffer.data(), frames, error);
    if (n < 0) {
      Note(-3);
      CheckMessage(error);
      break;
    }
    Require(n <= frames);
    if (n == 0) break;
    samples.insert(samples.end(), buffer.begin(), buffer.begin() + n * channels);
  }
  Require(input.nonFinite().size() == static_cast<size_t>(channels));
  return true;
}

size_t Occurrences(const uint8_t* bytes, size_t size, const char* id) {
  size_t n = 0;
  for (size_t at = 0; at + 4 <= size; ++at) n += IsId(bytes + at, id);
  return n;
}

// Whether a file and a stream of the same bytes must give the same samples: the same container,
// encoding, rate and channels found, in a container whose decoding does not depend on the
// length (an MPEG decoder resynchronises on damage differently when it knows where the file
// ends), with one samples' chunk at most: libsndfile's walk past the samples checks chunk sizes
// against the file's length, which a stream's reader is not told, so a stream may take a second
// one that a file's walk never reaches.
bool SameDecoding(const Decoded& file, const Decoded& stream, const uint8_t* bytes, size_t size) {
  if (Occurrences(bytes, size, "data") > 1 || Occurrences(bytes, size, "SSND") > 1) return false;
  const int major = file.format & SF_FORMAT_TYPEMASK;
  const bool container = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ||
                         major == SF_FORMAT_W64 || major == SF_FORMAT_AIFF || major == SF_FORMAT_AU ||
                         major == SF_FORMAT_FLAC;
  return container && file.format == stream.format && file.rate == stream.rate && file.channels == stream.channels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input is the file, whole; the few choices come from its last bytes (a sound file's
  // samples, most often), so that a real file is a useful seed as it is.
  g_outcomes.SetProgram("fuzz_parsers");
  g_outcomes.Begin();
  const size_t tail = std::min<size_t>(size, 16);
  FuzzedDataProvider choose(data + size - tail, tail);
  const bool strict = choose.ConsumeBool();
  const bool asStream = choose.ConsumeBool();
  const int64_t length = static_cast<int64_t>(size);

  const int fd = InputFile();
  Require(ftruncate(fd, 0) == 0);
  Require(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));

  FuzzChunks(choose, fd, data, length);
  // The runner reads metadata (libsndfile told the whole length) only from an input whose sizes
  // its checks pass; every input, and every stream of it, still goes through the runner's reader.
  if (FuzzContainerSizes(fd, length, strict)) FuzzMetadata(choose, data, length);

  Decoded fromFile;
  const bool fileOpened = size > 0 && ReadInput(DescriptorPath(fd), strict, fromFile);

  // As a stream: the bytes through a pipe whose writer has finished, read as standard input is.
  int pipeFds[2];
  if (asStream && pipe2(pipeFds, O_CLOEXEC) == 0) {
    const int room = fcntl(pipeFds[1], F_GETPIPE_SZ);
    const bool fits = room > 0 && size <= static_cast<size_t>(room);
    if (fits && (size == 0 || write(pipeFds[1], data, size) == static_cast<ssize_t>(size))) {
      close(pipeFds[1]);
      pipeFds[1] = -1;
      Decoded fromStream;
      if (ReadInput(DescriptorPath(pipeFds[0]), strict, fromStream) && fileOpened && SameDecoding(fromFile, fromStream, data, size)) {
        // The same bytes decode to the same samples, whichever way they come.
        const size_t common = std::min(fromFile.samples.size(), fromStream.samples.size());
        Require(common == 0 ||
                std::memcmp(fromFile.samples.data(), fromStream.samples.data(), common * sizeof(double)) == 0);
      }
    }
    close(pipeFds[0]);
    if (pipeFds[1] >= 0) close(pipeFds[1]);
  }
  g_outcomes.End();
  return 0;
}
