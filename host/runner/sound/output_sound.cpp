// The runner's output (output_sound.h): a sound file or standard output through libsndfile.
#include "host/runner/sound/output_sound.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

#include "host/runner/sound/read_back.h"
#include "host/runner/sound/sndfile_lock.h"
#include "host/runner/system/temporary_files.h"
#include "host/runner/system/text.h"

namespace {

// "standard output" for the words that name it.
std::string Named(const std::string& target) { return IsStandardOutput(target) ? "standard output" : target; }

}  // namespace

bool OutputSound::Create(const std::string& target, const OutputEncoding& encoding, int sampleRate, int channels,
                         bool dither, std::string& error, int64_t frames, uint64_t ditherSeed) {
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
        error = "standard output: " + ContainerName(format) + " cannot be written as a stream (" +
                StreamSink::ContainerNames(" and ") + " can; choose one with --type)";
        return false;
      }
      sink_ = std::make_unique<StreamSink>(STDOUT_FILENO, layout, frames);
      file_ = sink_->Open(info);
      // A stream of unknown length says so in its header and may pass 4 GiB.
      frameLimit_ = INT64_MAX;
    } else {
      // Redirected into a file: written in place from where the file stands, and cut back to
      // there should the run fail or be interrupted.
      if (!PlaceRedirected(error)) return false;
      descriptor_ = DescriptorSink(redirectFd_, redirectStart_, format);
      file_ = descriptor_.Open(info);
    }
  } else {
    if (!atomic_.Create(target, error)) return false;
    // The descriptor stays the AtomicFile's: it is closed after sf_close, before the rename.
    descriptor_ = DescriptorSink(atomic_.fd(), 0, format);
    file_ = descriptor_.Open(info);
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
  rounding_.Configure(encoding.kind == SampleKind::kInteger ? encoding.depth : 0, channels, dither, ditherSeed);
  // A codec's own conversion clips too, should a sample reach it past full scale.
  if (encoding.kind == SampleKind::kCodec) sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return true;
}

std::vector<std::string> OutputSound::SetStrings(const SoundStrings& strings) {
  std::vector<std::string> refused;
  const bool utf8 = TagsAreUtf8(encoding_.format);
  for (const auto& [id, text] : strings) {
    // Made UTF-8 here, before the writer sees it (sound_tags.h).
    const bool convert = utf8 && !IsWritableUtf8(text);
    if (convert) convertedStrings_.push_back(id);
    if (sf_set_string(file_, id, (convert ? AsWritableUtf8(text) : text).c_str()) != 0) {
      refused.push_back(StringTagName(id));
    }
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
  if (written != frames || descriptor_.error() != 0) {
    const std::string why = sink_ && !sink_->error().empty() ? sink_->error()
                            : descriptor_.error() != 0       ? std::string(std::strerror(descriptor_.error()))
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
    const bool sent = sink_->Flush() && sink_->EndSamples();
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
  if (descriptor_.error() != 0 || before != SF_ERR_NO_ERROR || closed != 0) {
    const std::string cause = descriptor_.error() != 0    ? std::strerror(descriptor_.error())
                              : before != SF_ERR_NO_ERROR ? beforeText
                                                          : LibraryMessage(sf_error_number(closed));
    error = Named(target_) + ": cannot finish the file (" + cause + ")";
    atomic_.Abandon();
    Truncate();
    return false;
  }
  // Standard output redirected into a file: written where the shell put it, and left there,
  // with the descriptor after it for whatever the shell writes next.
  if (standardOutput_) {
    lseek(redirectFd_, static_cast<off_t>(redirectStart_ + descriptor_.length()), SEEK_SET);
    return true;
  }
  // Read back as any reader will see it.
  const int fd = atomic_.OpenForReading();
  const std::string wrong = ReadBackProblem(fd, encoding_.format, channels_, sampleRate_, framesWritten_, heldStrings_);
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
    ReleaseRedirected();  // whole: it stays
    return true;
  }
  return atomic_.Publish(error);
}

bool OutputSound::PlaceRedirected(std::string& error) {
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  int fd = STDOUT_FILENO;
  off_t start = -1;
  if (flags >= 0 && (flags & O_APPEND) != 0) {
    // Appended to (>>): every write would go to the file's end, the header's rewrite too. The
    // file is opened once more, without O_APPEND, and written from its end as it is now.
    fd = open("/proc/self/fd/1", O_WRONLY | O_CLOEXEC | O_NOCTTY);
    struct stat opened {}, shells {};
    const bool same = fd >= 0 && fstat(fd, &opened) == 0 && fstat(STDOUT_FILENO, &shells) == 0 &&
                      opened.st_dev == shells.st_dev && opened.st_ino == shells.st_ino;
    const std::string why = fd < 0 ? SystemError() : "another file opened";
    if (!same) {
      if (fd >= 0) close(fd);
      error = "standard output is appended to (>>) and cannot be opened again to write its header in place (" + why +
              "); redirect it with > or name OUT";
      return false;
    }
    start = opened.st_size;
    if (lseek(fd, start, SEEK_SET) != start) start = -1;
  } else {
    start = lseek(fd, 0, SEEK_CUR);
  }
  if (start < 0) {
    error = "standard output: cannot find its place in the file it is redirected into (" + SystemError() + ")";
    if (fd != STDOUT_FILENO) close(fd);
    return false;
  }
  redirectFd_ = fd;
  redirectStart_ = start;
  // Before the first byte is written: a fatal signal cuts the file back to where it stood.
  RegisterCutBack(fd, start);
  return true;
}

void OutputSound::ReleaseRedirected() {
  if (redirectStart_ < 0) return;
  UnregisterCutBack();
  if (redirectFd_ != STDOUT_FILENO) close(redirectFd_);
  redirectFd_ = -1;
  redirectStart_ = -1;
}

void OutputSound::Truncate() {
  if (redirectStart_ >= 0) {
    // Standard output redirected into a file: nothing of a failed output stays in it, and
    // nothing before it goes.
    struct stat st {};
    if (fstat(redirectFd_, &st) == 0 && st.st_size > redirectStart_) (void)!ftruncate(redirectFd_, redirectStart_);
    lseek(redirectFd_, redirectStart_, SEEK_SET);
  }
  ReleaseRedirected();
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
