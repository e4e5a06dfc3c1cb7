// The runner's input (input_sound.h): a sound file through libsndfile, a stream, or the demo
// signal.
#include "host/runner/sound/input_sound.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "host/runner/sound/demo_signal.h"
#include "host/runner/sound/output_format.h"
#include "host/runner/sound/riff_chunks.h"
#include "host/runner/sound/sndfile_descriptor.h"
#include "host/runner/sound/sndfile_lock.h"
#include "host/runner/sound/virtual_io.h"
#include "host/runner/system/text.h"

namespace {

// What libsndfile's refusal to open a file means for its user.
std::string OpenRefusal(int code) {
  switch (code) {
    case SF_ERR_UNRECOGNISED_FORMAT:
      return "not a sound file that can be read (its header matches no format libsndfile reads)";
    case SF_ERR_UNSUPPORTED_ENCODING:
      return "its container is known but not its sample encoding, which cannot be decoded here; convert it with "
             "another tool first";
    case SF_ERR_MALFORMED_FILE: return "a damaged sound file (its header contradicts itself or the file)";
    // This code stands for a failed system call, so the reason is taken from the system's error,
    // not from libsndfile's text.
    case SF_ERR_SYSTEM: return "cannot be read (" + SystemError() + ")";
    default:
      return "cannot be decoded here (libsndfile: " + LowercaseFirst(LibraryMessage(sf_error_number(code))) +
             "); convert it with another tool first";
  }
}

// The frames in bytes of the file's audio data: libsndfile counts the frames present, the
// header's count follows from the data's size. -1 for an encoding of no fixed frame size.
int64_t FramesIn(const SF_INFO& info, int64_t bytes) {
  const OutputEncoding e = ClassifyEncoding(info.format);
  // ClassifyEncoding sets a depth only for integer PCM: 24-bit stereo gives 2 * 24 / 8 = 6 bytes a
  // frame. Floats get their size from the subtype below.
  const int64_t bytesPerFrame = int64_t{info.channels} * (e.depth > 0 ? e.depth / 8 : 0);
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  const int64_t floatBytes = subtype == SF_FORMAT_FLOAT ? 4 : subtype == SF_FORMAT_DOUBLE ? 8 : 0;
  const int64_t frameBytes = bytesPerFrame > 0 ? bytesPerFrame : floatBytes * info.channels;
  // The division drops an incomplete last frame: 605 bytes at 6 to a frame are 100 frames.
  return frameBytes > 0 ? bytes / frameBytes : -1;
}

}  // namespace

// Closing goes from the outside in: libsndfile first, while stream_ and range_, which it may still
// read through, are alive (members are destroyed after this body), then the descriptor under them.
InputSound::~InputSound() {
  if (file_ != nullptr) {
    std::lock_guard<std::mutex> lock(SndfileLock());
    sf_close(file_);
  }
  if (fd_ >= 0 && fd_ != STDIN_FILENO) close(fd_);
}

bool InputSound::Open(const std::string& path, std::string& error, bool strict) {
  name_ = path == "-" ? "standard input" : path;
  strict_ = strict;
  shortEnd_ = ShortEnd();
  struct stat st;
  const int fd = OpenChecked(path, st, error);
  // The steps depend on each other's results and stop at the first failure. OpenChecked closes the
  // descriptor itself when it fails; from OpenLibrary on, fd_ holds it and the destructor closes
  // it.
  if (fd < 0 || !OpenLibrary(fd, st, error) || !CheckDeclared(error)) return false;
  // Sized only after CheckDeclared has refused a channel count of zero or less, since a negative
  // one would turn into a huge size here.
  nonFinite_.assign(static_cast<size_t>(info_.channels), 0);
  return true;
}

// On success the caller owns the descriptor. A pipe or FIFO matches none of the refusals below and
// passes with st alone; its content is checked in OpenLibrary.
int InputSound::OpenChecked(const std::string& path, struct stat& st, std::string& error) {
  const std::string& name = name_;
  const int fd = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = name + ": cannot open (" + SystemError() + ")";
    return -1;
  }
  bool ok = fstat(fd, &st) == 0;
  if (!ok) {
    error = name + ": cannot open (" + SystemError() + ")";
  } else if (S_ISDIR(st.st_mode)) {
    error = name + ": is a folder, not a sound file";
    ok = false;
  } else if (isatty(fd)) {
    error = name + ": is a terminal; pipe a sound file into it";
    ok = false;
  } else if (S_ISREG(st.st_mode) && st.st_size == 0) {
    error = name + ": the file is empty";
    ok = false;
  } else if (S_ISREG(st.st_mode)) {
    // Only a regular file has a size to hold its header against. A short end that is tolerated is
    // noted in shortEnd_, which CheckDeclared reads later.
    ok = CheckContainerSizes(fd, st.st_size, name, strict_, shortEnd_, error);
  }
  if (!ok) {
    if (fd != STDIN_FILENO) close(fd);
    return -1;
  }
  return fd;
}

bool InputSound::OpenLibrary(int fd, const struct stat& st, std::string& error) {
  // libsndfile wants the format field zero when it opens a file for reading, unless the data is
  // raw.
  std::memset(&info_, 0, sizeof info_);
  // Taken over before anything below can fail, so the destructor closes the descriptor whichever
  // way this returns.
  fd_ = fd;
  // The library's error of a failed open is read before the lock is let go.
  std::lock_guard<std::mutex> lock(SndfileLock());
  // The kind of descriptor decides, not the name: standard input redirected from a regular file
  // takes the file's branch and can be positioned like one.
  if (!S_ISREG(st.st_mode)) {
    // A pipe or FIFO: read as it comes (stream_io.h), its length known only at its end.
    streamed_ = true;
    stream_ = std::make_unique<StreamSource>(fd);
    int64_t size = 0;
    if (const uint8_t* bytes = stream_->WholeStream(size)) {
      // A short stream is checked whole, as a file of its size is.
      const auto read = [bytes, size](int64_t position, int64_t count, uint8_t* out) {
        // Refuses a range that is not wholly inside the stream: of 100 bytes, 8 from position 96
        // would end at 104.
        if (position < 0 || position + count > size) return false;
        std::memcpy(out, bytes + position, static_cast<size_t>(count));
        return true;
      };
      if (!CheckContainerBytes(read, size, name_, strict_, shortEnd_, error)) return false;
    }
    file_ = stream_->Open(info_);
  } else {
    // Through the descriptor already checked: libsndfile keeps no path longer than 1 KiB.
    lseek(fd, 0, SEEK_SET);
    file_ = OpenDescriptor(fd, &info_);
  }
  if (file_ != nullptr) {
    // Strings and metadata must be read from this first handle, because the last step of this
    // block may replace it with one that sees only raw samples and no header.
    strings_ = ReadStrings(file_);
    // pread leaves the descriptor's offset alone, so looking at the chunks does not move
    // libsndfile, which reads through the same descriptor.
    const auto fileBytes = [fd, &st](int64_t position, int64_t count, uint8_t* out) {
      return position >= 0 && position + count <= st.st_size &&
             pread(fd, out, static_cast<size_t>(count), static_cast<off_t>(position)) == count;
    };
    // A stream cannot be read again from its start, so only the head it has kept is looked at, or
    // less when fewer bytes have come.
    const bool oneFormat =
        stream_ ? AtMostOneFormatChunk(stream_->HeadBytes(), std::min(stream_->bytesRead(), StreamSource::kHeadBytes))
                : AtMostOneFormatChunk(fileBytes, st.st_size);
    metadata_ = ReadMetadata(file_, info_.channels, oneFormat);
    file_ = stream_ ? stream_->OpenSamples(file_, info_) : ReadToFileEnd(fd, st.st_size);
  }
  if (file_ == nullptr) {
    // The most specific cause wins: the stream's own failure, then a stream that brought nothing,
    // then libsndfile's reason.
    error = name_ + ": " +
            (stream_ && !stream_->error().empty()   ? stream_->error()
             : stream_ && stream_->bytesRead() == 0 ? std::string("nothing came (an empty stream)")
                                                    : OpenRefusal(sf_error(nullptr)));
    return false;
  }
  return true;
}

// Returns file_ untouched unless the raw reading is both needed and possible. On success the old
// handle is already closed, so the caller must store the result in file_.
SNDFILE* InputSound::ReadToFileEnd(int fd, int64_t fileSize) {
  const int major = info_.format & SF_FORMAT_TYPEMASK, subtype = info_.format & SF_FORMAT_SUBMASK;
  uint8_t head[12];
  if ((major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) || !StreamSource::ReadsAsRaw(subtype) ||
      pread(fd, head, sizeof head, 0) != sizeof head) {
    return file_;
  }
  // RIFX is the big-endian form of RIFF: its chunk sizes and its samples are both read in that
  // order.
  const bool rifx = std::memcmp(head, "RIFX", 4) == 0;
  ChunkHead data;
  if (!FindChunkBeforeSamples(FileHeads{fd}, 12, fileSize, rifx, "data", data)) return file_;
  // Skips the chunk's four-byte name and four-byte size: a data chunk at 36 has its samples from
  // 44.
  const int64_t from = data.position + 8;
  if (!IsStreamedDataSize(data.size) && data.size != 0) return file_;
  // An empty data chunk before another chunk is empty indeed.
  uint8_t next[8];
  // With a size of 0, fewer than 8 bytes left cannot hold another chunk's head, and a known chunk
  // name right after means the zero is true. Anything else there is taken as samples.
  if (data.size == 0 && (fileSize - from < 8 || (pread(fd, next, 8, from) == 8 && IsTrailingChunkId(next)))) {
    return file_;
  }
  range_ = std::make_unique<FileRange>(FileRange{fd, from, fileSize});
  SF_INFO raw{};
  raw.samplerate = info_.samplerate;
  raw.channels = info_.channels;
  // Raw data has no header to tell libsndfile its layout, so rate, channels, encoding and byte
  // order are all handed over from what the WAV header gave.
  raw.format = SF_FORMAT_RAW | subtype | (rifx ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE);
  SNDFILE* samples = VirtualIo<FileRange>::Open(*range_, SFM_READ, raw);
  // The first handle is still open here, so a refused raw opening falls back to it.
  if (samples == nullptr) {
    range_.reset();
    return file_;
  }
  sf_close(file_);
  // Only the frame count changes; info_.format stays the WAV's, so format() still names the real
  // container. In 16-bit stereo, samples from 44 to a file end of 4044 make 1000 frames.
  info_.frames = raw.frames;
  return samples;
}

bool InputSound::CheckDeclared(std::string& error) {
  const std::string& name = name_;
  if (shortEnd_.truncated) {
    // Stays -1 for an encoding without a fixed frame size, where the promised bytes cannot be
    // turned into frames.
    shortEnd_.framesPromised = FramesIn(info_, shortEnd_.bytesPromised);
    if (info_.frames == 0) {
      error = name + ": ends before its first frame of audio (truncated or damaged, no audio at all)";
      return false;
    }
  }
  if (info_.channels <= 0) {
    error = name + ": the file has no channels";
    return false;
  }
  if (info_.samplerate <= 0) {
    error = name + ": the file declares a sample rate of " + std::to_string(info_.samplerate);
    return false;
  }
  if (info_.frames < 0 && !streamed_) {
    error = name + ": the file declares " + std::to_string(info_.frames) + " frames";
    return false;
  }
  return true;
}

// Leaves file_ and stream_ null, which is why Read and Seek test demo_ before they touch
// libsndfile.
void InputSound::OpenDemo() {
  demo_ = true;
  name_ = "built-in demo signal";
  std::memset(&info_, 0, sizeof info_);
  info_.samplerate = kDemoRate;
  info_.channels = kDemoChannels;
  info_.frames = kDemoFrames;
  info_.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
  position_ = 0;
  nonFinite_.assign(kDemoChannels, 0);
}

int64_t InputSound::Read(double* interleaved, int64_t frames, std::string& error) {
  if (demo_) {
    // position_ never passes the demo's length, so this falls to 0 at the end: with 100 frames
    // left, a request for 512 gets 100.
    const int64_t n = std::min(frames, info_.frames - position_);
    DemoFrames(position_, n, interleaved);
    position_ += n;
    return n;
  }
  const sf_count_t n = sf_readf_double(file_, interleaved, frames);
  // Asked before libsndfile's own error, so that the message gives the stream's cause. position_
  // does not yet include this call's frames.
  if (stream_ && !stream_->error().empty()) {
    error = name_ + ": cannot be read after " + std::to_string(position_) + " frames (" + stream_->error() + ")";
    return -1;
  }
  if (n < 0 || sf_error(file_) != SF_ERR_NO_ERROR) {
    // Frames decoded in this call before the failure are counted too; max keeps a negative result
    // from lowering the number.
    error = name_ + ": cannot be decoded after " + std::to_string(position_ + std::max<sf_count_t>(n, 0)) +
            " frames, damaged or cut short (libsndfile: " + LowercaseFirst(LibraryMessage(sf_strerror(file_))) + ")";
    return -1;
  }
  position_ += n;
  for (sf_count_t i = 0; i < n; ++i) {
    for (int c = 0; c < info_.channels; ++c) {
      // Counts the sample without changing it. Frames read again after a Seek are counted again.
      if (!std::isfinite(interleaved[i * info_.channels + c])) ++nonFinite_[static_cast<size_t>(c)];
    }
  }
  // A short count marks the end. When the length is an exact multiple of frames, that shows only
  // on the next call, which gets 0. A failure here returns -1 even if this call did read some
  // frames.
  if (n < frames && !CheckEnd(error)) return -1;
  return n;
}

bool InputSound::CheckEnd(std::string& error) {
  // A stream's header is trusted for what it promises, never to end the reading early: a
  // frame count "unknown" to libsndfile (as it reads a stream) is one past any real file's. A
  // WAV stream's promise is its data size, which StreamSource holds (libsndfile's count of a
  // WAV it reads in full, past a long head or in ADPCM, may come from a streamed size).
  constexpr int64_t kDeclaredLimit = int64_t{1} << 40;
  const int major = info_.format & SF_FORMAT_TYPEMASK;
  int64_t promised = -1;
  if (stream_ && stream_->samplesPromised() >= 0) {
    shortEnd_.bytesPromised = stream_->samplesPromised();
    shortEnd_.bytesPresent = stream_->samplesPresent();
    promised = FramesIn(info_, shortEnd_.bytesPromised);
  } else if (!streamed_ || (info_.frames < kDeclaredLimit && major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX)) {
    promised = info_.frames;
  }
  // No known promise leaves -1, which passes here at any position.
  if (promised <= position_) return true;
  if (position_ == 0 && streamed_) {
    error = name_ + ": ends before its first frame of audio (truncated or damaged, no audio at all)";
    return false;
  }
  if (strict_) {
    error = name_ + ": ends after " + std::to_string(position_) + " of the " + std::to_string(promised) +
            " frames its header declares (truncated or damaged)";
    return false;
  }
  // The frames already read stand, and the caller learns of the loss from shortEnd(): 48000
  // promised and 30000 read is noted here, where strict would have failed.
  shortEnd_.truncated = true;
  shortEnd_.framesPromised = promised;
  return true;
}

// Positions count from the range's start, not the file's: in bytes 44 to 1044, SEEK_END with -100
// gives 900, file byte 944. A place before the start is refused and position kept; one past the
// end is allowed, and Read then returns 0.
sf_count_t FileRange::Seek(sf_count_t offset, int whence) {
  const sf_count_t base = whence == SEEK_CUR ? position : whence == SEEK_END ? Length() : 0;
  if (base + offset < 0) return -1;
  position = base + offset;
  return position;
}

sf_count_t FileRange::Read(void* out, sf_count_t count) {
  // Cut to what the range still holds: at position 990 of 1000, a request for 64 becomes 10, and
  // past the end it becomes 0, not negative.
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, Length() - position));
  const ssize_t got = n > 0 ? pread(fd, out, static_cast<size_t>(n), static_cast<off_t>(from + position)) : 0;
  // A failed pread looks the same to libsndfile as the end of the data.
  if (got <= 0) return 0;
  position += got;
  return got;
}

bool InputSound::Seek(int64_t frame, std::string& error) {
  // The frame just past the last is allowed; a Read from there returns 0.
  if (frame < 0 || frame > info_.frames) {
    error = name_ + ": no frame " + std::to_string(frame) + " in its " + std::to_string(info_.frames);
    return false;
  }
  // sf_seek returns the frame it reached or -1, so one comparison catches both a failure and a
  // wrong landing.
  if (!demo_ && sf_seek(file_, frame, SEEK_SET) != frame) {
    error = name_ + ": cannot be read from frame " + std::to_string(frame) + " (" + LibraryMessage(sf_strerror(file_)) +
            ")";
    return false;
  }
  position_ = frame;
  return true;
}

// Each block must already hold at least length samples, as none is resized here, and stride must
// be no less than the number of blocks.
void Deinterleave(const double* interleaved, int stride, int64_t frames, int64_t length,
                  std::vector<std::vector<double>>& blocks) {
  for (size_t c = 0; c < blocks.size(); ++c) {
    // With a stride of 2, frame 3 of channel 1 comes from index 3 * 2 + 1 = 7. The test on frames
    // comes before the access, so nothing past the frames read is touched.
    for (int64_t i = 0; i < length; ++i) blocks[c][i] = i < frames ? interleaved[i * stride + c] : 0.0;
  }
}
