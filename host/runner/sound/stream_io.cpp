// Streams for libsndfile through its virtual input and output (stream_io.h).
#include "host/runner/sound/stream_io.h"
#include "host/runner/sound/container_sizes.h"
#include "host/runner/sound/output_format.h"
#include "host/runner/sound/riff_chunks.h"
#include "host/runner/system/posix_io.h"
#include "host/runner/system/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// What libsndfile is told of a stream's length before its end: more than any stream holds.
constexpr sf_count_t kUnknownLength = sf_count_t{1} << 62;

// An unlinked file in $TMPDIR (or /tmp): it vanishes with the process, whatever ends it.
int UnlinkedFile() {
  const char* folder = std::getenv("TMPDIR");
  const std::string dir = folder != nullptr && *folder != '\0' ? folder : "/tmp";
#ifdef O_TMPFILE
  const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string pattern = dir + "/tarvex-stream-XXXXXX";
  const int made = mkstemp(pattern.data());
  if (made >= 0) unlink(pattern.c_str());
  return made;
}

// The containers a stream carries, and how their headers are sent.
struct StreamContainer {
  int major;
  const char* name;  // for help and messages; null: named with another (WAVEX with WAV)
  StreamSink::Layout layout;
};

constexpr StreamContainer kStreamContainers[] = {
    {SF_FORMAT_WAV, "WAV", StreamSink::Layout::kRiff},  {SF_FORMAT_WAVEX, nullptr, StreamSink::Layout::kRiff},
    {SF_FORMAT_AU, "AU", StreamSink::Layout::kAu},      {SF_FORMAT_FLAC, "FLAC", StreamSink::Layout::kFlac},
    {SF_FORMAT_OGG, "Ogg", StreamSink::Layout::kOther},
};

}  // namespace

bool IsStream(int fd) {
  struct stat st;
  return fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
}

// ---- StreamSource -----------------------------------------------------------------------------

StreamSource::~StreamSource() {
  if (spool_ >= 0) close(spool_);
}

SNDFILE* StreamSource::Open(SF_INFO& info) {
  FindWavSamples();
  if (!error_.empty()) return nullptr;
  return VirtualIo<StreamSource>::Open(*this, SFM_READ, info);
}

bool StreamSource::ReadsAsRaw(int subtype) {
  switch (subtype) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return true;
    default: return false;
  }
}

void StreamSource::FillHead(int64_t upTo) {
  uint8_t bytes[4096];
  while (total_ < std::min(upTo, kHeadBytes) && !ended_) {
    if (Pull(bytes, std::min<int64_t>(sizeof bytes, std::min(upTo, kHeadBytes) - total_)) == 0) break;
  }
}

const uint8_t* StreamSource::WholeStream(int64_t& size) {
  FillHead(kHeadBytes);
  // libsndfile learns of the end only as its own reads reach it, as it would without the look
  // ahead (told the length at once, it reads short CAF and FLAC streams as damaged files).
  aheadOfReader_ = ended_;
  if (!ended_ || total_ != static_cast<int64_t>(head_.size())) return nullptr;
  size = total_;
  return head_.data();
}

void StreamSource::FindWavSamples() {
  FillHead(12);
  const auto is = [this](int64_t at, const char* id) {
    return static_cast<int64_t>(head_.size()) >= at + 4 && std::memcmp(head_.data() + at, id, 4) == 0;
  };
  const bool rifx = is(0, "RIFX"), rf64 = is(0, "RF64") || is(0, "BW64");
  if (is(0, "riff")) {
    // W64, read by libsndfile as it is, told that the stream ends where the data chunk does:
    // it walks on past the samples until the length it was told, and past the end of a stream
    // its short reads leave the last chunk's head in place, to be walked again for ever. The
    // chunks after the samples are not read from a stream.
    declaredEnd_ = W64StreamDataEnd(HeadBytes(), kHeadBytes - 64, error_);
    if (declaredEnd_ < 0) return;
    noSkipAhead_ = true;
    // A stream that has ended in its head is told its length, as a file is: where a chunk's head
    // lies past the end, a short read would leave the last one's in place, to be walked again.
    aheadOfReader_ = false;
    DeclaredAudio audio;
    if (FindDeclaredAudio(HeadBytes(), kHeadBytes, audio)) declaredAudio_ = audio;
    return;
  }
  if (!is(8, "WAVE") || !(rifx || rf64 || is(0, "RIFF"))) {
    // Other containers are read by libsndfile as they are; the audio their header declares in
    // bytes is noted, to tell a stream cut short.
    DeclaredAudio audio;
    if (FindDeclaredAudio(HeadBytes(), kHeadBytes, audio)) declaredAudio_ = audio;
    return;
  }
  if (rf64 && Rf64WithoutDs64(HeadBytes())) {
    error_ = "an RF64 header without its ds64 chunk first (damaged)";
    return;
  }
  ChunkHead data;
  if (!WalkToSamples(rifx, data)) return;
  if (rf64) {
    // RF64 is read by libsndfile as it is (its sizes are in ds64); the audio it declares is noted.
    DeclaredAudio audio;
    if (FindDeclaredAudio(HeadBytes(), kHeadBytes, audio)) declaredAudio_ = audio;
    return;
  }
  samplesAt_ = data.position + 8;
  declared_ = data.size;
  bigEndian_ = rifx;
  headerEnd_ = samplesAt_;
  PutWord32(head_.data() + data.position + 4, 0, rifx);
}

std::function<bool(int64_t, int64_t, uint8_t*)> StreamSource::HeadBytes() {
  return [this](int64_t position, int64_t count, uint8_t* out) {
    FillHead(position + count);
    if (position < 0 || static_cast<int64_t>(head_.size()) < position + count) return false;
    std::memcpy(out, head_.data() + position, static_cast<size_t>(count));
    return true;
  };
}

bool StreamSource::WalkToSamples(bool bigEndian, ChunkHead& data) {
  // Room after the data chunk's head for what libsndfile reads there before it comes back.
  const int64_t end = kHeadBytes - 64;
  const auto heads = [this](int64_t position, uint8_t* head) {
    FillHead(position + 8);
    if (static_cast<int64_t>(head_.size()) < position + 8) return false;
    std::memcpy(head, head_.data() + position, 8);
    return true;
  };
  // The chunks before the samples lie whole in the head, the format among them: libsndfile, told
  // no length, walks a size that passes the head (or the end of a LIST), or a stream that ends
  // inside a chunk's head, back and forth at the stream's end for ever, and it cannot come back
  // from samples to a format after them.
  bool found = false, format = false;
  WalkChunks(heads, 12, end, bigEndian, [&](const ChunkHead& chunk) {
    if (chunk.Is("data")) {
      data = chunk;
      found = true;
      return true;
    }
    format = format || chunk.Is("fmt ");
    const int64_t chunkEnd = chunk.position + 8 + int64_t{chunk.size};
    if (chunkEnd > end) {
      error_ = "the '" + LibraryMessage(chunk.id()) + "' chunk declares " + std::to_string(chunk.size) +
               " bytes, past the first " + std::to_string(kHeadBytes >> 20) +
               " MiB in which a stream's header must lie (damaged)";
      return true;
    }
    ChunkHead wraps;
    if ((chunk.Is("LIST") || chunk.Is("INFO")) && ListWraps(HeadBytes(), chunk, end, bigEndian, wraps)) {
      error_ = "the '" + LibraryMessage(chunk.id()) + "' chunk's '" + LibraryMessage(wraps.id()) + "' declares " +
               std::to_string(wraps.size) + " bytes, more than the list holds (damaged)";
    }
    return !error_.empty();
  });
  if (!error_.empty()) return false;
  if (!found) {
    error_ = ended_ && total_ < end ? "the stream ends after " + std::to_string(total_) +
                                          " bytes, before its 'data' chunk (truncated or damaged)"
                                    : "no 'data' chunk in the first " + std::to_string(kHeadBytes >> 20) +
                                          " MiB, in which a stream's header must lie (damaged)";
    return false;
  }
  if (!format) {
    error_ = "the 'data' chunk comes before the 'fmt ' chunk, which a stream cannot go back to (damaged)";
    return false;
  }
  return true;
}

SNDFILE* StreamSource::OpenSamples(SNDFILE* header, SF_INFO& info) {
  if (samplesAt_ < 0) return header;
  sf_close(header);
  PutWord32(head_.data() + samplesAt_ - 4, declared_, bigEndian_);
  headerEnd_ = -1;
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  if (!ReadsAsRaw(subtype)) {
    // ADPCM and the like need their container: libsndfile reads the WAV in full, as it is, once
    // the whole stream has come, told its length as a file's (its decoders, told no end, decode
    // a block cut short again and again up to the length the header gives).
    if (!SpoolToEnd()) return nullptr;
    samplesAt_ = -1;
    position_ = 0;
    info = SF_INFO{};
    return VirtualIo<StreamSource>::Open(*this, SFM_READ, info);
  }
  origin_ = samplesAt_;
  position_ = origin_;
  SF_INFO raw{};
  raw.samplerate = info.samplerate;
  raw.channels = info.channels;
  raw.format = SF_FORMAT_RAW | subtype | (bigEndian_ ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE);
  SNDFILE* samples = VirtualIo<StreamSource>::Open(*this, SFM_READ, raw);
  info.frames = raw.frames;
  return samples;
}

int64_t StreamSource::samplesPromised() const {
  const int64_t declared =
      origin_ > 0 ? (IsStreamedDataSize(declared_) ? -1 : int64_t{declared_}) : declaredAudio_.bytes;
  return declared >= 0 && ended_ && samplesPresent() < declared ? declared : -1;
}

int64_t StreamSource::samplesPresent() const {
  if (origin_ > 0) return (samplesEnd_ >= 0 ? samplesEnd_ : total_) - origin_;
  return declaredAudio_.start >= 0 ? std::max<int64_t>(0, total_ - declaredAudio_.start) : -1;
}

sf_count_t StreamSource::Length() {
  if (headerEnd_ >= 0) return headerEnd_;
  if (samplesEnd_ >= 0) return samplesEnd_ - origin_;
  if (EndTold()) return total_ - origin_;
  return declaredEnd_ >= 0 ? declaredEnd_ : kUnknownLength;
}

bool StreamSource::Keep(const uint8_t* bytes, int64_t count, int64_t at) {
  // The head, in memory.
  if (at < kHeadBytes) {
    const int64_t n = std::min(count, kHeadBytes - at);
    head_.insert(head_.end(), bytes, bytes + n);
    bytes += n;
    count -= n;
    at += n;
  }
  // Past it, only once a seek has skipped bytes (spool_ open): from then on everything is kept.
  if (count == 0 || spool_ < 0) return true;
  if (at != spoolTo_) return true;  // bytes before the spool began are not asked for again
  const int64_t done = WriteAllAt(spool_, bytes, count, static_cast<off_t>(spoolTo_ - spoolFrom_));
  spoolTo_ += done;
  if (done < count) {
    error_ = "no room for the stream in the temporary folder (" + SystemError() + ")";
    return false;
  }
  return true;
}

int64_t StreamSource::Pull(uint8_t* out, int64_t count) {
  if (ended_) return 0;
  bool failed = false;
  const int64_t got = ReadAll(fd_, out, count, &failed);
  if (failed) error_ = "read error (" + SystemError() + ")";
  if (got < count) ended_ = true;
  if (got > 0 && !Keep(out, got, total_)) {
    ended_ = true;
    return 0;
  }
  total_ += got;
  return got;
}

bool StreamSource::OpenSpool() {
  if (spool_ >= 0) return true;
  // Bytes read past the head before now are gone: the spool starts at the stream's end.
  spool_ = UnlinkedFile();
  if (spool_ < 0) {
    error_ = std::string("cannot make a temporary file for the stream (") + std::strerror(errno) + ")";
    return false;
  }
  spoolFrom_ = spoolTo_ = std::max(total_, kHeadBytes);
  return true;
}

bool StreamSource::SpoolToEnd() {
  if (!ended_ && !OpenSpool()) return false;
  uint8_t bytes[1 << 16];
  while (!ended_) Pull(bytes, sizeof bytes);
  aheadOfReader_ = false;
  return error_.empty();
}

void StreamSource::CheckDeclaredEnd() {
  endChecked_ = true;
  const int64_t end = samplesAt_ + declared_;
  // The head of a chunk there, or one byte on (the pad byte after an odd size).
  uint8_t look[9] = {};
  int64_t have = 0;
  const int64_t held = static_cast<int64_t>(head_.size());
  if (end < held) {
    have = std::min<int64_t>(9, held - end);
    std::memcpy(look, head_.data() + end, static_cast<size_t>(have));
  }
  if (have < 9 && end + have == total_) {
    afterAt_ = total_;
    after_.resize(static_cast<size_t>(9 - have));
    after_.resize(static_cast<size_t>(Pull(after_.data(), 9 - have)));
    std::memcpy(look + have, after_.data(), after_.size());
    have += static_cast<int64_t>(after_.size());
  }
  if ((have >= 8 && IsTrailingChunkId(look)) || ((declared_ & 1) != 0 && have >= 9 && IsTrailingChunkId(look + 1))) {
    samplesEnd_ = end;
  }
}

sf_count_t StreamSource::Read(void* out, sf_count_t count) {
  uint8_t* to = static_cast<uint8_t*>(out);
  if (origin_ > 0 && !endChecked_ && !IsStreamedDataSize(declared_)) {
    // The samples as far as their declared end, then a look at what follows it.
    const int64_t end = samplesAt_ + declared_;
    sf_count_t before = 0;
    if (position_ < end) {
      before = ReadHeld(to, std::min<sf_count_t>(count, end - position_));
      if (position_ < end) return before;
    }
    if (position_ == end) {
      CheckDeclaredEnd();
    } else {
      endChecked_ = true;  // moved past it: what follows is not looked at
    }
    return before + ReadHeld(to + before, count - before);
  }
  return ReadHeld(to, count);
}

sf_count_t StreamSource::ReadHeld(uint8_t* to, sf_count_t count) {
  if (samplesEnd_ >= 0) count = std::max<sf_count_t>(0, std::min<sf_count_t>(count, samplesEnd_ - position_));
  sf_count_t done = 0;
  while (done < count) {
    const int64_t at = position_;
    int64_t n = 0;
    if (at < static_cast<int64_t>(head_.size())) {
      n = std::min<int64_t>(count - done, static_cast<int64_t>(head_.size()) - at);
      std::memcpy(to + done, head_.data() + at, static_cast<size_t>(n));
    } else if (afterAt_ >= 0 && at >= afterAt_ && at < afterAt_ + static_cast<int64_t>(after_.size())) {
      n = std::min<int64_t>(count - done, afterAt_ + static_cast<int64_t>(after_.size()) - at);
      std::memcpy(to + done, after_.data() + (at - afterAt_), static_cast<size_t>(n));
    } else if (spool_ >= 0 && at >= spoolFrom_ && at < spoolTo_) {
      n = std::min<int64_t>(count - done, spoolTo_ - at);
      n = pread(spool_, to + done, static_cast<size_t>(n), at - spoolFrom_);
      if (n <= 0) {
        error_ = std::string("cannot read the stream back (") + std::strerror(errno) + ")";
        break;
      }
    } else if (at == total_) {
      n = Pull(to + done, count - done);
      if (n == 0) {
        aheadOfReader_ = false;
        break;
      }
    } else {
      // Bytes that were read once and not kept: never answered with anything else.
      error_ = "the stream cannot go back to byte " + std::to_string(at);
      break;
    }
    done += n;
    position_ += n;
  }
  return done;
}

sf_count_t StreamSource::Seek(sf_count_t offset, int whence) {
  int64_t base;
  if (whence == SEEK_SET) {
    base = origin_;
  } else if (whence == SEEK_CUR) {
    base = position_;
  } else if (whence == SEEK_END && (EndTold() || samplesEnd_ >= 0 || headerEnd_ >= 0)) {
    base = origin_ + Length();
  } else {
    return -1;  // the end of a stream is not known before it comes
  }
  // A damaged header asks for seeks by any 64-bit size.
  int64_t target;
  if (__builtin_add_overflow(base, int64_t{offset}, &target) || target < origin_) return -1;
  if (noSkipAhead_ && target > total_) return -1;
  if (target <= total_) {
    const bool held =
        target < static_cast<int64_t>(head_.size()) || target == total_ ||
        (afterAt_ >= 0 && target >= afterAt_ && target < afterAt_ + static_cast<int64_t>(after_.size())) ||
        (spool_ >= 0 && target >= spoolFrom_ && target < spoolTo_);
    if (!held) return -1;
    position_ = target;
    return target - origin_;
  }
  // Forward past what has come: the bytes in between are kept, since a reader that skips them
  // (a CAF reader looking for chunks after the samples) comes back for them.
  if (!OpenSpool()) return -1;
  aheadOfReader_ = false;  // it looks past the end: the end is its to know
  uint8_t scratch[65536];
  while (total_ < target && !ended_) {
    const int64_t want = std::min<int64_t>(sizeof scratch, target - total_);
    if (Pull(scratch, want) == 0) break;
  }
  position_ = total_;
  return position_ - origin_;
}

// ---- StreamSink -------------------------------------------------------------------------------

bool StreamSink::LayoutFor(int format, Layout& layout) {
  for (const StreamContainer& c : kStreamContainers) {
    if ((format & SF_FORMAT_TYPEMASK) != c.major) continue;
    layout = c.layout;
    return true;
  }
  return false;
}

std::string StreamSink::ContainerNames(const char* last) {
  std::vector<std::string> names;
  for (const StreamContainer& c : kStreamContainers) {
    if (c.name != nullptr) names.push_back(c.name);
  }
  return ListWords(names, last);
}

SNDFILE* StreamSink::Open(SF_INFO& info) { return VirtualIo<StreamSink>::Open(*this, SFM_WRITE, info); }

sf_count_t StreamSink::Seek(sf_count_t offset, int whence) {
  const int64_t base = whence == SEEK_CUR ? position_ : whence == SEEK_END ? end_ : 0;
  if (base + offset < 0) return -1;
  position_ = base + offset;
  return position_;
}

sf_count_t StreamSink::Write(const void* in, sf_count_t count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(in);
  const int64_t at = position_;
  position_ += count;
  end_ = std::max(end_, position_);
  if (!sent_) {
    if (static_cast<int64_t>(held_.size()) < at + count) held_.resize(static_cast<size_t>(at + count));
    std::memcpy(held_.data() + at, bytes, static_cast<size_t>(count));
    return count;
  }
  if (samplesEnded_ && (layout_ == Layout::kRiff || layout_ == Layout::kAu)) return count;  // after the samples
  if (at + count <= sentBytes_) return count;  // a rewrite of what went out
  if (at > sentBytes_) {
    error_ = "the container writes out of order, which a stream cannot carry";
    return 0;
  }
  const int64_t skip = sentBytes_ - at;
  return Send(bytes + skip, count - skip) ? count : 0;
}

bool StreamSink::Send(const uint8_t* bytes, int64_t count) {
  if (WriteAll(fd_, bytes, count) < count) {
    error_ = errno == ENOSPC ? "the stream takes no more" : SystemError();
    return false;
  }
  sentBytes_ += count;
  return true;
}

void StreamSink::SetSizes() {
  const size_t size = held_.size();
  if (layout_ == Layout::kAu && size >= 12) {
    // ".snd" is big-endian, "dns." its little-endian twin; 0xFFFFFFFF is AU's own "unknown".
    PutWord32(held_.data() + 8, 0xFFFFFFFFu, std::memcmp(held_.data(), ".snd", 4) == 0);
    return;
  }
  if (layout_ == Layout::kFlac && size >= 26 && std::memcmp(held_.data(), "fLaC", 4) == 0 && (held_[4] & 0x7F) == 0 &&
      frames_ >= 0 && frames_ < (int64_t{1} << 36)) {
    // STREAMINFO, the first block: its 36-bit total samples (0, "unknown", as the encoder
    // starts) end the 8 bytes from byte 18 (rate, channels, bits per sample, total).
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i) word = word << 8 | held_[18 + i];
    word = (word & ~((uint64_t{1} << 36) - 1)) | static_cast<uint64_t>(frames_);
    for (int i = 7; i >= 0; --i, word >>= 8) held_[18 + i] = static_cast<uint8_t>(word);
    return;
  }
  if (layout_ != Layout::kRiff || size < 12) return;
  const bool bigEndian = std::memcmp(held_.data(), "RIFX", 4) == 0;
  size_t dataSize = 0, factFrames = 0;
  int blockAlign = 0;
  WalkChunks(MemoryHeads{held_.data()}, 12, static_cast<int64_t>(size), bigEndian, [&](const ChunkHead& chunk) {
    if (chunk.Is("fmt ") && chunk.position + 8 + 14 <= static_cast<int64_t>(size)) {
      const uint8_t* align = held_.data() + chunk.position + 8 + 12;
      blockAlign = bigEndian ? (align[0] << 8 | align[1]) : (align[1] << 8 | align[0]);
    }
    if (chunk.Is("fact") && chunk.size >= 4 && chunk.position + 8 + 4 <= static_cast<int64_t>(size)) {
      factFrames = static_cast<size_t>(chunk.position) + 8;
    }
    if (!chunk.Is("data")) return false;
    dataSize = static_cast<size_t>(chunk.position) + 4;
    return true;
  });
  if (dataSize == 0) return;
  const uint64_t header = dataSize + 4;  // bytes before the first sample
  uint64_t data = 0xFFFFFFFFu, riff = 0xFFFFFFFFu;
  if (frames_ >= 0 && blockAlign > 0) {
    // As the file has them: the data chunk padded to an even size, the RIFF size counting the
    // pad, and the fact chunk (float and WAVEX) holding the frames.
    const uint64_t bytes = static_cast<uint64_t>(frames_) * static_cast<uint64_t>(blockAlign);
    if (bytes + (bytes & 1) + header - 8 <= 0xFFFFFFFFu) {
      data = bytes;
      riff = bytes + (bytes & 1) + header - 8;
      padByte_ = (bytes & 1) != 0;
      if (factFrames != 0 && frames_ <= 0xFFFFFFFF) {
        PutWord32(held_.data() + factFrames, static_cast<uint32_t>(frames_), bigEndian);
      }
    }
  }
  PutWord32(held_.data() + 4, static_cast<uint32_t>(riff), bigEndian);
  PutWord32(held_.data() + dataSize, static_cast<uint32_t>(data), bigEndian);
}

bool StreamSink::EndSamples() {
  if (samplesEnded_) return error_.empty();
  samplesEnded_ = true;
  if (!padByte_ || !sent_) return error_.empty();
  const uint8_t pad = 0;
  return Send(&pad, 1);
}

bool StreamSink::Flush() {
  if (sent_) return error_.empty();
  SetSizes();
  sent_ = true;
  return Send(held_.data(), static_cast<int64_t>(held_.size()));
}
