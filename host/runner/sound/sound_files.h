// The runner's sound files through libsndfile: the input (a sound file, checked before it is
// trusted, or the built-in demo signal), the output (written through an AtomicFile, so that it
// appears only when complete), their string tags and other metadata (sound_metadata.h).
#pragma once

#include <sndfile.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/runner/system/atomic_file.h"
#include "host/runner/sound/output_format.h"
#include "host/runner/sound/sample_rounding.h"
#include "host/runner/sound/sound_metadata.h"
#include "host/runner/sound/stream_io.h"

// The string tags libsndfile reads and writes (title, artist, ...), by SF_STR_ id.
using SoundStrings = std::vector<std::pair<int, std::string>>;
// "title" for SF_STR_TITLE.
const char* StringTagName(int id);

// An input that ends before its header says (an interrupted recording): what the header
// promised. The frames found are those read.
struct ShortEnd {
  bool truncated = false;
  int64_t framesPromised = -1;                    // -1 when the header gives bytes only
  int64_t bytesPromised = -1, bytesPresent = -1;  // of the audio data, where the container says (RIFF)
};

class InputSound {
 public:
  InputSound() = default;
  ~InputSound();
  InputSound(const InputSound&) = delete;
  InputSound& operator=(const InputSound&) = delete;

  // Opens a sound file; false with a one-line message (naming the file) otherwise. A file that
  // ends before its header says is read as far as it goes (shortEnd() tells), unless strict.
  // "-" is standard input; it, and any path that is not a regular file (a pipe, a FIFO), is read
  // as a stream (stream_io.h) in whatever container libsndfile reads, until its end.
  bool Open(const std::string& path, std::string& error, bool strict = false);
  // The built-in test signal: 48000 Hz stereo, kDemoSeconds long, tones on the left channel and
  // an exponential sweep on the right; announced as a 64-bit float WAV.
  void OpenDemo();

  // Reads up to frames interleaved frames. Returns how many were read (0 at the end), or -1 with
  // error set when the file fails, or ends before the frames its header declares when strict.
  int64_t Read(double* interleaved, int64_t frames, std::string& error);
  // Moves to a frame from 0 to frames() (the report reads parts of a long file); false with a
  // one-line message when the file cannot be positioned there.
  bool Seek(int64_t frame, std::string& error);

  int channels() const { return info_.channels; }
  int sampleRate() const { return info_.samplerate; }
  // As declared; -1 for a stream, whose length is known only at its end (its header's is not
  // trusted: a streamed WAV has none).
  int64_t frames() const { return streamed_ ? -1 : info_.frames; }
  bool streamed() const { return streamed_; }
  // Samples read so far that were NaN or infinite, per channel (a float file may hold them).
  const std::vector<int64_t>& nonFinite() const { return nonFinite_; }
  int format() const { return info_.format; }
  const std::string& name() const { return name_; }
  const SoundStrings& strings() const { return strings_; }
  const SoundMetadata& metadata() const { return metadata_; }
  const ShortEnd& shortEnd() const { return shortEnd_; }

  static constexpr int kDemoRate = 48000;
  static constexpr int kDemoSeconds = 4;

 private:
  std::unique_ptr<StreamSource> stream_;  // before file_: libsndfile reads through it until sf_close
  SNDFILE* file_ = nullptr;
  int fd_ = -1;  // the file's descriptor, libsndfile's while file_ is open (standard input stays open)
  SF_INFO info_{};
  bool demo_ = false;
  bool streamed_ = false;
  int64_t position_ = 0;
  std::string name_;
  SoundStrings strings_;
  SoundMetadata metadata_;
  bool strict_ = false;
  ShortEnd shortEnd_;
  std::vector<int64_t> nonFinite_;
};

// True for the OUT words that name standard output.
bool IsStandardOutput(const std::string& target);

// A sound file being written through an AtomicFile, or standard output.
class OutputSound {
 public:
  OutputSound() = default;
  ~OutputSound() { Abandon(); }
  OutputSound(const OutputSound&) = delete;
  OutputSound& operator=(const OutputSound&) = delete;

  // The encoding as ChooseOutputEncoding chose it. Integer encodings are rounded to nearest
  // (after TPDF dither when dither is set) and clipped here and written as integers, so that
  // every sample is exact; codecs are clipped to full scale here; floats are written as computed.
  // target "-" (or /dev/stdout) is standard output: a pipe gets a stream of the container
  // (StreamSink), a file it was redirected into gets the file; frames are those that will be
  // written, -1 when not known before the end (a stream's header then says so).
  bool Create(const std::string& target, const OutputEncoding& encoding, int sampleRate, int channels, bool dither,
              std::string& error, int64_t frames = -1);
  // Sets the string tags; a container that holds no such tag refuses it, and some drop tags
  // they took (heldStrings tells). Returns the names of those refused.
  std::vector<std::string> SetStrings(const SoundStrings& strings);
  // Hands over the broadcast info, cue points, instrument and channel map (already scaled to
  // the output's rate); MetadataNotHeld tells what the container keeps of them.
  void SetMetadata(const SoundMetadata& metadata) { WriteMetadata(file_, metadata); }
  bool Write(const double* interleaved, int64_t frames, std::string& error);
  // Finishes the file and checks it before it may replace anything: libsndfile's error state
  // before and after sf_close, every write of the run (those inside sf_close too: the last
  // frames of a codec, a header rewritten), and the finished file read back (its container,
  // encoding, channels, rate and frame count as written); then makes it durable. False with a
  // message, the temporary file removed, otherwise.
  bool Finish(std::string& error);
  // Puts the finished file in place (AtomicFile::Publish).
  bool Publish(std::string& error);
  bool Commit(std::string& error) { return Finish(error) && Publish(error); }
  void Abandon();

  // The descriptor under libsndfile (its virtual I/O): the first write error of the run.
  struct Channel {
    int fd = -1;
    int error = 0;               // errno of the first write that failed
    int64_t start = 0;           // the file's first byte in fd
    bool clearPeakTime = false;  // the header's PEAK chunk written with a time stamp of zero
  };

  // Samples clipped so far, per channel (always zeros for float encodings).
  const std::vector<int64_t>& clipped() const { return rounding_.clipped(); }
  // Samples that were NaN or infinite, per channel: written as computed in float encodings,
  // as SampleRounding states for the others.
  const std::vector<int64_t>& nonFinite() const {
    return encoding_.kind == SampleKind::kFloat ? floatNonFinite_ : rounding_.nonFinite();
  }
  // Written to standard output (no file to read back).
  bool toStandardOutput() const { return standardOutput_; }
  // The string tags the finished file holds, as Finish read it back (none for standard output).
  const SoundStrings& heldStrings() const { return heldStrings_; }

 private:
  void Truncate();

  AtomicFile atomic_;
  Channel channel_;
  std::unique_ptr<StreamSink> sink_;  // standard output as a pipe; outlives file_
  bool standardOutput_ = false;
  off_t redirectStart_ = -1;        // standard output redirected into a file: where this output began
  int64_t frameLimit_ = INT64_MAX;  // the frames the container's 32-bit sizes hold
  int64_t announcedFrames_ = -1;    // the frames a stream's header announces (-1: unknown)
  SNDFILE* file_ = nullptr;
  std::string target_;
  OutputEncoding encoding_;
  SampleRounding rounding_;
  std::vector<int32_t> words_;
  std::vector<double> clippedCopy_;
  int64_t framesWritten_ = 0;
  int channels_ = 0, sampleRate_ = 0;
  std::vector<int64_t> floatNonFinite_;
  SoundStrings heldStrings_;
};
