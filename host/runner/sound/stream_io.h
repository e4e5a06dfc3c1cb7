// Sound streams that are not regular files (standard input and output, pipes, FIFOs) for
// libsndfile, through its virtual input and output. libsndfile seeks in what it reads and
// writes; a pipe cannot, so:
//  - StreamSource keeps the stream's first kHeadBytes in memory (a header read twice), and the
//    bytes that a seek skips in an unlinked temporary file (a reader that looks past the samples
//    for chunks after them, then comes back): no seek is ever answered with the wrong bytes. A
//    WAV's header is read alone and its samples as raw ones to the stream's end, whatever its
//    data size says (OpenSamples).
//  - StreamSink holds what libsndfile writes until its first samples are written, then sends
//    the header with its sizes set (RIFF: the exact sizes when the length is known in advance,
//    0xFFFFFFFF, "unknown", otherwise, with the fact chunk's frames and the pad byte after odd
//    data as the file has them; FLAC: its total samples when known) and the samples as
//    they come; what libsndfile writes back
//    over bytes already sent (a header rewritten when the file is closed) is dropped, and for
//    RIFF and AU so is anything after the samples.
// Knows nothing of the effect or the command line.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/runner/sound/container_sizes.h"
#include "host/runner/sound/riff_chunks.h"
#include "host/runner/sound/virtual_io.h"

// True when the descriptor is not a regular file (a pipe, FIFO, socket, terminal or device).
bool IsStream(int fd);

class StreamSource {
 public:
  static constexpr int64_t kHeadBytes = int64_t{1} << 20;

  // Reads from fd, which stays open (the caller's).
  explicit StreamSource(int fd) : fd_(fd) {}
  ~StreamSource();
  StreamSource(const StreamSource&) = delete;
  StreamSource& operator=(const StreamSource&) = delete;

  // Opens the stream with libsndfile; null with sf_strerror(nullptr) set otherwise. The source
  // must outlive the SNDFILE. A WAV (RIFF or RIFX) is opened as its header alone, its data
  // chunk said to be empty and last: its tags and metadata are read from it, then its samples
  // through OpenSamples.
  SNDFILE* Open(SF_INFO& info);
  // After Open, once the tags and metadata are read: what reads the samples. For a WAV in an
  // encoding libsndfile reads raw (ReadsAsRaw), header is closed and its samples are read as raw
  // ones from the data chunk to the stream's end, as a streaming writer leaves its data chunk
  // last: its size bounds nothing (0xFFFFFFFF, 0x7FFFF000 and 0 are "unknown"), except that a
  // chunk that follows the size it gives (IsTrailingChunkId) ends the samples there. Any other
  // WAV is opened again in full, and info set from it; any other container is header itself.
  // Null with sf_strerror(nullptr) set when libsndfile refuses.
  SNDFILE* OpenSamples(SNDFILE* header, SF_INFO& info);
  // The encodings whose samples libsndfile reads raw, without a container's header.
  static bool ReadsAsRaw(int subtype);
  // The last failure of the stream itself (a read error, no room for the skipped bytes); empty when none.
  const std::string& error() const { return error_; }
  // The bytes taken from the descriptor so far.
  int64_t bytesRead() const { return total_; }
  // A stream that ended before the audio its header gives in bytes (a WAV read raw, of a true
  // size, not "unknown"; RF64, W64, AU): the bytes of audio it promised (-1 when not so), and
  // those that came.
  int64_t samplesPromised() const;
  int64_t samplesPresent() const;

  // Reads the head (up to kHeadBytes) ahead; when the stream ends within it, the whole stream, for
  // a check of its sizes before libsndfile reads it (which, told no length, walks a header whose
  // sizes pass the stream's end for ever); null for a longer stream.
  const uint8_t* WholeStream(int64_t& size);
  // The head's bytes (up to kHeadBytes), read from the stream as they are asked for.
  std::function<bool(int64_t, int64_t, uint8_t*)> HeadBytes();

 private:
  friend class VirtualIo<StreamSource>;
  sf_count_t Length();
  sf_count_t Seek(sf_count_t offset, int whence);
  sf_count_t Read(void* out, sf_count_t count);
  sf_count_t Tell() { return position_ - origin_; }

  // Reads up to count bytes at the stream's end (position total_) into out, keeping them where
  // a later seek may want them. Returns the bytes read (fewer only at the end or on failure).
  int64_t Pull(uint8_t* out, int64_t count);
  // The end as libsndfile may know it: not while it has been read ahead of libsndfile's reads.
  bool EndTold() const { return ended_ && !aheadOfReader_; }
  bool Keep(const uint8_t* bytes, int64_t count, int64_t at);
  // Reads bytes from wherever they are held (position_ on), count of them at most.
  sf_count_t ReadHeld(uint8_t* to, sf_count_t count);
  // Takes the stream's first bytes up to upTo into the head (fewer at its end).
  void FillHead(int64_t upTo);
  // A WAV's data chunk, which must lie in the head: the samples' start and declared size noted,
  // the size set to 0 while the header is read alone (RF64: the audio its ds64 declares noted).
  void FindWavSamples();
  // The chunks of a RIFF-style WAV stream from its first up to "data", which it finds; false, with
  // error_ set, for a header that a stream cannot be read by.
  bool WalkToSamples(bool bigEndian, ChunkHead& data);
  // Takes the rest of the stream, kept where a seek may want it, so that libsndfile is told its
  // length. False, with error_ set, when it cannot be kept.
  bool SpoolToEnd();
  // Opens the unlinked file that keeps what comes past the head from now on (true when open).
  bool OpenSpool();
  // At the declared end of a WAV's samples: a chunk there ends them.
  void CheckDeclaredEnd();

  int fd_;
  std::vector<uint8_t> head_;  // bytes [0, head_.size()) of the stream
  int spool_ = -1;             // bytes [spoolFrom_, spoolTo_) in an unlinked file
  int64_t spoolFrom_ = -1, spoolTo_ = -1;
  int64_t total_ = 0;     // bytes taken from the descriptor
  int64_t position_ = 0;  // libsndfile's position
  bool ended_ = false;
  bool aheadOfReader_ = false;  // ended_ found by WholeStream before libsndfile read that far
  std::string error_;
  // A WAV: where its samples start in the stream, and the data size its header gives.
  int64_t samplesAt_ = -1;
  uint32_t declared_ = 0;
  bool bigEndian_ = false;
  int64_t headerEnd_ = -1;      // while its header is read alone: the length libsndfile is told
  int64_t declaredEnd_ = -1;    // the data chunk's end, the length told before the real end (W64,
                                // and a WAV libsndfile reads whole)
  // libsndfile may not seek past the bytes that have come (W64, and a WAV it reads whole): it
  // seeks past the samples to look for chunks after them, and at the end of a stream that holds
  // fewer walks the last chunk's head again for ever. Refused, it reads on from the samples and
  // stops at the first id it does not know.
  bool noSkipAhead_ = false;
  int64_t origin_ = 0;          // libsndfile's position 0 (a WAV's first sample, read raw)
  bool endChecked_ = false;     // the declared end has been looked at
  int64_t samplesEnd_ = -1;     // a chunk follows the declared end: the samples end there
  std::vector<uint8_t> after_;  // the bytes at the declared end, taken to look at them
  int64_t afterAt_ = -1;
  DeclaredAudio declaredAudio_;  // another container's audio, as its header declares it
};

class StreamSink {
 public:
  // How the header's sizes are set when it is sent.
  enum class Layout {
    kRiff,   // WAV and WAVEX: RIFF and data sizes, exact when the frames are known
    kAu,     // AU: the data size "unknown" (0xFFFFFFFF)
    kFlac,   // FLAC: the stream's total samples, when the frames are known
    kOther,  // Ogg: sent as libsndfile writes it
  };
  // The layout for a libsndfile format word; false for containers that cannot be streamed.
  static bool LayoutFor(int format, Layout& layout);
  // The containers a stream carries, for help and messages: "WAV, AU, FLAC and Ogg" for last " and ".
  static std::string ContainerNames(const char* last);

  // Writes to fd, which stays open (the caller's). frames: the frames that will be written, or
  // -1 when not known in advance.
  StreamSink(int fd, Layout layout, int64_t frames) : fd_(fd), layout_(layout), frames_(frames) {}
  StreamSink(const StreamSink&) = delete;
  StreamSink& operator=(const StreamSink&) = delete;

  // Opens the stream with libsndfile for writing; null with sf_strerror(nullptr) set otherwise.
  SNDFILE* Open(SF_INFO& info);
  // After samples were written (or at the end, for none): sends the header and what follows it.
  // False with error() set when the descriptor refuses the bytes.
  bool Flush();
  // The samples are all written: for RIFF and AU, nothing libsndfile adds from now on is sent,
  // but for the pad byte after a RIFF data chunk of odd size, sent here when the length was
  // known in advance (the header's sizes count it). False with error() set when the descriptor
  // refuses it.
  bool EndSamples();
  const std::string& error() const { return error_; }

 private:
  friend class VirtualIo<StreamSink>;
  sf_count_t Length() { return end_; }
  sf_count_t Seek(sf_count_t offset, int whence);
  // libsndfile reads back nothing it writes; reads of a sink find its end.
  sf_count_t Read(void*, sf_count_t) { return 0; }
  sf_count_t Write(const void* in, sf_count_t count);
  sf_count_t Tell() { return position_; }

  bool Send(const uint8_t* bytes, int64_t count);
  void SetSizes();

  int fd_;
  Layout layout_;
  int64_t frames_;
  std::vector<uint8_t> held_;  // what libsndfile wrote before the header was sent
  bool sent_ = false;          // the header has gone out; sent_bytes_ bytes so far
  bool samplesEnded_ = false;
  bool padByte_ = false;  // the data chunk's size, known in advance, is odd
  int64_t sentBytes_ = 0;
  int64_t position_ = 0;
  int64_t end_ = 0;  // the furthest position written
  std::string error_;
};
