// The runner's sound files (sound_files.h): the input with its checks and the demo signal, the
// output through libsndfile with its rounding, dither and clipping, tags and format names.
#include "host/runner/sound/sound_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

#include "host/runner/sound/riff_chunks.h"
#include "host/runner/sound/sndfile_lock.h"
#include "host/runner/system/numbers.h"
#include "host/runner/system/posix_io.h"
#include "host/runner/system/text.h"

namespace {

// The containers a stream carries, for messages.
constexpr char kStreamContainers[] = "WAV, AU, FLAC and Ogg can; choose one with --type";

// "standard output" for the words that name it.
std::string Named(const std::string& target) {
  return target == "-" || target == "/dev/stdout" ? "standard output" : target;
}

// libsndfile on a descriptor that stays the caller's: libsndfile 1.2 closes the descriptor it is
// given when the open fails, whatever it is told, and a descriptor closed twice may by then be
// another thread's file. It gets a duplicate of its own (closed with the SNDFILE, or by the
// failed open).
SNDFILE* OpenDescriptor(int fd, SF_INFO* info) {
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return nullptr;
  return sf_open_fd(own, SFM_READ, info, SF_TRUE);
}

// A WAV written as a stream (by ffmpeg or sox into a pipe, then saved) cannot know its length:
// its data chunk says 0xFFFFFFFF or sox's 0x7FFFF000, "as long as it goes on". True when the
// data chunk, found by walking the chunks before it, carries one of those.
bool HasStreamedLength(int fd, int64_t fileSize, bool rifx) {
  ChunkHead data;
  return FindChunkBeforeSamples(FileHeads{fd}, 12, fileSize, rifx, "data", data) &&
         (data.size == 0xFFFFFFFFu || data.size == 0x7FFFF000u);
}

// libsndfile quietly shortens a RIFF or AIFF file whose header declares more than the file
// holds, so a truncated or damaged file would pass for a shorter recording. The container's own
// sizes are checked here first: every chunk up to the audio data must fit in the file. A data
// chunk that runs past the file's end, or a container size past it, is a short end (an
// interrupted recording): noted in shortEnd, and refused only when strict. Anything else that
// does not fit is damage.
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

// What libsndfile's refusal to open a file means for its user.
std::string OpenRefusal(int code) {
  switch (code) {
    case SF_ERR_UNRECOGNISED_FORMAT:
      return "not a sound file that can be read (its header matches no format libsndfile reads)";
    case SF_ERR_UNSUPPORTED_ENCODING:
      return "its container is known but not its sample encoding, which cannot be decoded here; convert it with "
             "another tool first";
    case SF_ERR_MALFORMED_FILE: return "a damaged sound file (its header contradicts itself or the file)";
    case SF_ERR_SYSTEM: return "cannot be read (" + SystemError() + ")";
    default:
      return "cannot be decoded here (libsndfile: " + LowercaseFirst(LibraryMessage(sf_error_number(code))) +
             "); convert it with another tool first";
  }
}

// The demo signal at frame n, channel c, with 5 ms fades at both ends.
double DemoSample(int64_t n, int channel) {
  const double rate = InputSound::kDemoRate;
  const double t = static_cast<double>(n) / rate;
  const double length = InputSound::kDemoSeconds;
  const double fade = 0.005;
  double gain = 1.0;
  if (t < fade) gain = 0.5 - 0.5 * std::cos(kPi * t / fade);
  if (length - t < fade) gain = 0.5 - 0.5 * std::cos(kPi * (length - t) / fade);
  if (channel == 0) {
    return gain * (0.3 * std::sin(2 * kPi * 440.0 * t) + 0.2 * std::sin(2 * kPi * 1000.0 * t) +
                   0.1 * std::sin(2 * kPi * 5000.0 * t));
  }
  // Exponential sweep from 20 Hz to 20 kHz over the whole signal.
  const double f0 = 20.0, f1 = 20000.0, k = std::log(f1 / f0);
  const double phase = 2 * kPi * f0 * length / k * (std::exp(t / length * k) - 1.0);
  return gain * 0.5 * std::sin(phase);
}

// libsndfile's virtual I/O over the output's descriptor: the same bytes as its own file I/O,
// with every failed write noted (libsndfile ignores some, such as those inside sf_close).
sf_count_t ChannelLength(void* user) {
  struct stat st {};
  return fstat(static_cast<OutputSound::Channel*>(user)->fd, &st) == 0 ? st.st_size : -1;
}

sf_count_t ChannelSeek(sf_count_t offset, int whence, void* user) {
  return lseek(static_cast<OutputSound::Channel*>(user)->fd, static_cast<off_t>(offset), whence);
}

sf_count_t ChannelRead(void* data, sf_count_t count, void* user) {
  auto* channel = static_cast<OutputSound::Channel*>(user);
  return ReadAll(channel->fd, data, count);
}

// RF64's writer adds its PEAK chunk to a float file whatever it is told, stamped with the clock:
// its channel clears the stamp, so that the bytes depend on the input and the settings alone.
bool ClearsPeakTime(int format) {
  const int subtype = format & SF_FORMAT_SUBMASK;
  return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 && (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE);
}

// The header as libsndfile writes it (from the file's first byte, in one piece), with the time
// stamp of its PEAK chunk zeroed.
std::vector<uint8_t> HeaderWithoutPeakTime(const void* data, sf_count_t count) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> header(bytes, bytes + count);
  ChunkHead peak;
  if (FindChunkBeforeSamples(MemoryHeads{header.data()}, 12, count, false, "PEAK", peak) && peak.size >= 8 &&
      peak.position + 16 <= count) {
    std::memset(header.data() + peak.position + 12, 0, 4);  // past the version
  }
  return header;
}

sf_count_t ChannelWrite(const void* data, sf_count_t count, void* user) {
  auto* channel = static_cast<OutputSound::Channel*>(user);
  std::vector<uint8_t> header;
  if (channel->clearPeakTime && count >= 12 && lseek(channel->fd, 0, SEEK_CUR) == channel->start) {
    header = HeaderWithoutPeakTime(data, count);
    data = header.data();
  }
  const int64_t done = WriteAll(channel->fd, data, count);
  if (done < count && channel->error == 0) channel->error = errno;
  return done;
}

sf_count_t ChannelTell(void* user) { return lseek(static_cast<OutputSound::Channel*>(user)->fd, 0, SEEK_CUR); }

SF_VIRTUAL_IO kChannelIo = {ChannelLength, ChannelSeek, ChannelRead, ChannelWrite, ChannelTell};

}  // namespace

const char* StringTagName(int id) {
  switch (id) {
    case SF_STR_TITLE: return "title";
    case SF_STR_COPYRIGHT: return "copyright";
    case SF_STR_SOFTWARE: return "software";
    case SF_STR_ARTIST: return "artist";
    case SF_STR_COMMENT: return "comment";
    case SF_STR_DATE: return "date";
    case SF_STR_ALBUM: return "album";
    case SF_STR_LICENSE: return "license";
    case SF_STR_TRACKNUMBER: return "track number";
    case SF_STR_GENRE: return "genre";
    default: return "tag";
  }
}

namespace {

// The tags of an open sound file as libsndfile reads them.
SoundStrings ReadStrings(SNDFILE* file) {
  SoundStrings strings;
  for (int id = SF_STR_FIRST; id <= SF_STR_LAST; ++id) {
    const char* text = sf_get_string(file, id);
    if (text != nullptr && text[0] != '\0') strings.emplace_back(id, text);
  }
  return strings;
}

}  // namespace

InputSound::~InputSound() {
  if (file_ != nullptr) {
    std::lock_guard<std::mutex> lock(SndfileLock());
    sf_close(file_);
  }
  if (fd_ >= 0 && fd_ != STDIN_FILENO) close(fd_);
}

bool InputSound::Open(const std::string& path, std::string& error, bool strict) {
  const bool standardInput = path == "-";
  const std::string name = standardInput ? "standard input" : path;
  name_ = name;
  strict_ = strict;
  shortEnd_ = ShortEnd();
  const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = name + ": cannot open (" + SystemError() + ")";
    return false;
  }
  struct stat st;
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
    ok = CheckContainerSizes(fd, st.st_size, name, strict, shortEnd_, error);
  }
  if (!ok) {
    if (fd != STDIN_FILENO) close(fd);
    return false;
  }

  std::memset(&info_, 0, sizeof info_);
  fd_ = fd;
  std::unique_lock<std::mutex> lock(SndfileLock());
  if (!S_ISREG(st.st_mode)) {
    // A pipe or FIFO: read as it comes (stream_io.h), its length known only at its end.
    streamed_ = true;
    stream_ = std::make_unique<StreamSource>(fd);
    file_ = stream_->Open(info_);
  } else {
    // Through the descriptor already checked: libsndfile keeps no path longer than 1 KiB.
    lseek(fd, 0, SEEK_SET);
    file_ = OpenDescriptor(fd, &info_);
  }
  if (file_ == nullptr) {
    error = name + ": " +
            (stream_ && !stream_->error().empty()   ? stream_->error()
             : stream_ && stream_->bytesRead() == 0 ? std::string("nothing came (an empty stream)")
                                                    : OpenRefusal(sf_error(nullptr)));
    return false;
  }
  lock.unlock();
  if (shortEnd_.truncated) {
    // libsndfile counts the frames present; the header's count follows from the data's size.
    const OutputEncoding e = ClassifyEncoding(info_.format);
    const int64_t bytesPerFrame = int64_t{info_.channels} * (e.depth > 0 ? e.depth / 8 : 0);
    const int subtype = info_.format & SF_FORMAT_SUBMASK;
    const int64_t floatBytes = subtype == SF_FORMAT_FLOAT ? 4 : subtype == SF_FORMAT_DOUBLE ? 8 : 0;
    const int64_t frameBytes = bytesPerFrame > 0 ? bytesPerFrame : floatBytes * info_.channels;
    shortEnd_.framesPromised = frameBytes > 0 ? shortEnd_.bytesPromised / frameBytes : -1;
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
  nonFinite_.assign(static_cast<size_t>(info_.channels), 0);
  strings_.clear();
  for (int id = SF_STR_FIRST; id <= SF_STR_LAST; ++id) {
    const char* text = sf_get_string(file_, id);
    if (text != nullptr && text[0] != '\0') strings_.emplace_back(id, text);
  }
  metadata_ = ReadMetadata(file_, info_.channels);
  return true;
}

void InputSound::OpenDemo() {
  demo_ = true;
  name_ = "built-in demo signal";
  std::memset(&info_, 0, sizeof info_);
  info_.samplerate = kDemoRate;
  info_.channels = 2;
  info_.frames = int64_t{kDemoRate} * kDemoSeconds;
  info_.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
  position_ = 0;
  nonFinite_.assign(2, 0);
}

int64_t InputSound::Read(double* interleaved, int64_t frames, std::string& error) {
  if (demo_) {
    const int64_t n = std::min(frames, info_.frames - position_);
    for (int64_t i = 0; i < n; ++i) {
      for (int c = 0; c < info_.channels; ++c) interleaved[i * info_.channels + c] = DemoSample(position_ + i, c);
    }
    position_ += n;
    return n;
  }
  const sf_count_t n = sf_readf_double(file_, interleaved, frames);
  if (stream_ && !stream_->error().empty()) {
    error = name_ + ": cannot be read after " + std::to_string(position_) + " frames (" + stream_->error() + ")";
    return -1;
  }
  if (n < 0 || sf_error(file_) != SF_ERR_NO_ERROR) {
    error = name_ + ": cannot be decoded after " + std::to_string(position_ + std::max<sf_count_t>(n, 0)) +
            " frames, damaged or cut short (libsndfile: " + LowercaseFirst(LibraryMessage(sf_strerror(file_))) + ")";
    return -1;
  }
  position_ += n;
  for (sf_count_t i = 0; i < n; ++i) {
    for (int c = 0; c < info_.channels; ++c) {
      if (!std::isfinite(interleaved[i * info_.channels + c])) ++nonFinite_[static_cast<size_t>(c)];
    }
  }
  // A stream ends where its bytes do: its header's length is not trusted.
  if (n < frames && position_ < info_.frames && !streamed_) {
    if (strict_) {
      error = name_ + ": ends after " + std::to_string(position_) + " of the " + std::to_string(info_.frames) +
              " frames its header declares (truncated or damaged)";
      return -1;
    }
    shortEnd_.truncated = true;
    shortEnd_.framesPromised = info_.frames;
  }
  return n;
}

bool InputSound::Seek(int64_t frame, std::string& error) {
  if (frame < 0 || frame > info_.frames) {
    error = name_ + ": no frame " + std::to_string(frame) + " in its " + std::to_string(info_.frames);
    return false;
  }
  if (!demo_ && sf_seek(file_, frame, SEEK_SET) != frame) {
    error = name_ + ": cannot be read from frame " + std::to_string(frame) + " (" + LibraryMessage(sf_strerror(file_)) +
            ")";
    return false;
  }
  position_ = frame;
  return true;
}

bool OutputSound::Create(const std::string& target, const OutputEncoding& encoding, int sampleRate, int channels,
                         bool dither, std::string& error, int64_t frames) {
  Abandon();
  target_ = target;
  encoding_ = encoding;
  const int format = encoding.format;
  SF_INFO info{};
  info.format = format;
  info.samplerate = sampleRate;
  info.channels = channels;
  if (!sf_format_check(&info)) {
    error = target + ": " + DescribeFormat(format) + " cannot be written at " + std::to_string(sampleRate) +
            " Hz with " + std::to_string(channels) + " channels";
    return false;
  }
  std::unique_lock<std::mutex> lock(SndfileLock());
  standardOutput_ = IsStandardOutput(target);
  announcedFrames_ = frames;
  frameLimit_ = MaxFrames(format, channels);
  if (standardOutput_) {
    if (isatty(STDOUT_FILENO)) {
      error = "standard output is a terminal: redirect it into a file or a pipe, or name OUT";
      return false;
    }
    if (IsStream(STDOUT_FILENO)) {
      StreamSink::Layout layout;
      if (!StreamSink::LayoutFor(format, layout)) {
        error =
            "standard output: " + ContainerName(format) + " cannot be written as a stream (" + kStreamContainers + ")";
        return false;
      }
      sink_ = std::make_unique<StreamSink>(STDOUT_FILENO, layout, frames);
      file_ = sink_->Open(info);
      // A stream of unknown length says so in its header and may pass 4 GiB.
      frameLimit_ = INT64_MAX;
    } else {
      // Redirected into a file: written in place (and cut back should the run fail).
      redirectStart_ = lseek(STDOUT_FILENO, 0, SEEK_CUR);
      channel_ = Channel{STDOUT_FILENO, 0, redirectStart_, ClearsPeakTime(format)};
      file_ = sf_open_virtual(&kChannelIo, SFM_WRITE, &info, &channel_);
    }
  } else {
    if (!atomic_.Create(target, error)) return false;
    // The descriptor stays the AtomicFile's: it is closed after sf_close, before the rename.
    channel_ = Channel{atomic_.fd(), 0, 0, ClearsPeakTime(format)};
    file_ = sf_open_virtual(&kChannelIo, SFM_WRITE, &info, &channel_);
  }
  if (file_ == nullptr) {
    error = Named(target) + ": cannot write " + DescribeFormat(format) + " at " + std::to_string(sampleRate) + " Hz (" +
            LibraryMessage(sf_strerror(nullptr)) + ")";
    lock.unlock();
    Abandon();
    return false;
  }
  lock.unlock();
  // libsndfile stamps a float file's PEAK chunk with the time of writing: without it the same
  // input and settings give the same bytes whenever they run.
  sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  framesWritten_ = 0;
  channels_ = channels;
  sampleRate_ = sampleRate;
  floatNonFinite_.assign(static_cast<size_t>(channels), 0);
  rounding_.Configure(encoding.kind == SampleKind::kInteger ? encoding.depth : 0, channels, dither);
  // A codec's own conversion clips too, should a sample reach it past full scale.
  if (encoding.kind == SampleKind::kCodec) sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return true;
}

std::vector<std::string> OutputSound::SetStrings(const SoundStrings& strings) {
  std::vector<std::string> refused;
  for (const auto& [id, text] : strings) {
    if (sf_set_string(file_, id, text.c_str()) != 0) refused.push_back(StringTagName(id));
  }
  return refused;
}

bool OutputSound::Write(const double* interleaved, int64_t frames, std::string& error) {
  if (frames == 0) return true;
  // Known in advance unless the input is a stream: then the container's limit is met here.
  if (frames > frameLimit_ - framesWritten_) {
    error = Named(target_) + ": the output passes the 4 GiB that " + ContainerName(encoding_.format) +
            " holds (name a .rf64 or .w64 file)";
    return false;
  }
  const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(rounding_.clipped().size());
  sf_count_t written = 0;
  if (encoding_.kind == SampleKind::kInteger) {
    if (words_.size() < samples) words_.resize(samples);
    rounding_.Round(interleaved, frames, words_.data());
    written = sf_writef_int(file_, words_.data(), frames);
  } else if (encoding_.kind == SampleKind::kCodec) {
    clippedCopy_.assign(interleaved, interleaved + samples);
    rounding_.Clip(clippedCopy_.data(), frames);
    written = sf_writef_double(file_, clippedCopy_.data(), frames);
  } else {
    const int channels = channels_;
    for (int64_t i = 0; i < frames; ++i) {
      for (int c = 0; c < channels; ++c) {
        if (!std::isfinite(interleaved[i * channels + c])) ++floatNonFinite_[static_cast<size_t>(c)];
      }
    }
    written = sf_writef_double(file_, interleaved, frames);
  }
  if (written == frames && sink_ && !sink_->Flush()) written = 0;
  if (written != frames || channel_.error != 0) {
    const std::string why = sink_ && !sink_->error().empty() ? sink_->error()
                            : channel_.error != 0            ? std::string(std::strerror(channel_.error))
                                                             : LibraryMessage(sf_strerror(file_));
    error = Named(target_) + ": cannot write (" + why + ")";
    return false;
  }
  framesWritten_ += frames;
  return true;
}

bool OutputSound::Finish(std::string& error) {
  SNDFILE* file = file_;
  file_ = nullptr;
  if (file == nullptr) {
    error = target_ + ": cannot finish the file (it is not open)";
    atomic_.Abandon();
    return false;
  }
  // Some encoders (FLAC) write their header with the first samples: a file of no frames gets
  // it here.
  if (framesWritten_ == 0) sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
  if (sink_) {
    // The header (for no samples nothing has gone out yet), then what the encoder still holds.
    const bool sent = sink_->Flush();
    sink_->EndSamples();
    std::unique_lock<std::mutex> lock(SndfileLock());
    const bool closed = sf_close(file) == 0;
    lock.unlock();
    if (!sent || !closed || !sink_->error().empty()) {
      error = "standard output: cannot write (" + (sink_->error().empty() ? "the stream" : sink_->error()) + ")";
      return false;
    }
    if (announcedFrames_ >= 0 && announcedFrames_ != framesWritten_) {
      error = "standard output: its header announced " + std::to_string(announcedFrames_) + " frames, " +
              std::to_string(framesWritten_) + " were written";
      return false;
    }
    return true;
  }
  const int before = sf_error(file);
  const std::string beforeText = before != SF_ERR_NO_ERROR ? LibraryMessage(sf_strerror(file)) : "";
  std::unique_lock<std::mutex> lock(SndfileLock());
  const int closed = sf_close(file);
  lock.unlock();
  if (channel_.error != 0 || before != SF_ERR_NO_ERROR || closed != 0) {
    const std::string cause = channel_.error != 0         ? std::strerror(channel_.error)
                              : before != SF_ERR_NO_ERROR ? beforeText
                                                          : LibraryMessage(sf_error_number(closed));
    error = Named(target_) + ": cannot finish the file (" + cause + ")";
    atomic_.Abandon();
    Truncate();
    return false;
  }
  // Standard output redirected into a file: written where the shell put it, and left there.
  if (standardOutput_) return true;
  // Read back as any reader will see it.
  const int fd = atomic_.OpenForReading();
  SF_INFO info{};
  lock.lock();
  SNDFILE* check = fd >= 0 ? OpenDescriptor(fd, &info) : nullptr;
  lock.unlock();
  const int mask = SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK;
  if (check != nullptr && info.frames == SF_COUNT_MAX) {
    // A length the header leaves open (a FLAC stream of no samples declares none): counted.
    std::vector<double> buffer(static_cast<size_t>(1024) * static_cast<size_t>(std::max(info.channels, 1)));
    info.frames = 0;
    sf_count_t n;
    while ((n = sf_readf_double(check, buffer.data(), 1024)) > 0) info.frames += n;
  }
  std::string wrong;
  if (check == nullptr) {
    wrong = "it cannot be read back";
  } else if ((info.format & mask) != (encoding_.format & mask)) {
    wrong = "it reads back as " + DescribeFormat(info.format);
  } else if (info.channels != channels_ || info.samplerate != sampleRate_) {
    wrong = "it reads back with " + std::to_string(info.channels) + " channels at " + std::to_string(info.samplerate) +
            " Hz";
  } else if (info.frames != framesWritten_) {
    wrong = "it reads back with " + std::to_string(info.frames) + " of the " + std::to_string(framesWritten_) +
            " frames written";
  }
  if (check != nullptr) {
    heldStrings_ = ReadStrings(check);
    lock.lock();
    sf_close(check);
    lock.unlock();
  }
  if (fd >= 0) close(fd);
  if (!wrong.empty()) {
    error = target_ + ": the finished file is damaged (" + wrong + ")";
    atomic_.Abandon();
    return false;
  }
  return atomic_.Finish(error);
}

bool OutputSound::Publish(std::string& error) {
  if (standardOutput_) {
    redirectStart_ = -1;  // whole: it stays
    return true;
  }
  return atomic_.Publish(error);
}

void OutputSound::Truncate() {
  // Standard output redirected into a file: nothing of a failed output stays in it.
  if (redirectStart_ >= 0 && ftruncate(STDOUT_FILENO, redirectStart_) == 0) {
    lseek(STDOUT_FILENO, redirectStart_, SEEK_SET);
  }
  redirectStart_ = -1;
}

void OutputSound::Abandon() {
  if (file_ != nullptr) {
    std::lock_guard<std::mutex> lock(SndfileLock());
    sf_close(file_);
  }
  file_ = nullptr;
  atomic_.Abandon();
  Truncate();
}

bool IsStandardOutput(const std::string& target) { return target == "-" || target == "/dev/stdout"; }
