// The runner's input through libsndfile: a sound file, checked before it is trusted
// (container_sizes.h), a stream (stream_io.h), or the built-in demo signal (demo_signal.h), with
// its string tags and other metadata. Knows nothing of the effect or the command line.
#pragma once

#include <sndfile.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/runner/sound/container_sizes.h"
#include "host/runner/sound/sound_metadata.h"
#include "host/runner/sound/sound_tags.h"
#include "host/runner/sound/stream_io.h"

// Bytes [from, to) of a file for libsndfile's virtual input: a WAV's samples read raw.
struct FileRange {
  int fd;
  int64_t from, to;
  int64_t position = 0;

  sf_count_t Length() const { return to - from; }
  sf_count_t Seek(sf_count_t offset, int whence);
  sf_count_t Read(void* out, sf_count_t count);
  sf_count_t Tell() const { return position; }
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
  // as a stream (stream_io.h) in whatever container libsndfile reads, until its end; one that
  // ends before its header says is a short end as a file's is. A WAV file whose data size says
  // "unknown" (0xFFFFFFFF, 0x7FFFF000) or 0 with no chunk after it is read to the file's end.
  bool Open(const std::string& path, std::string& error, bool strict = false);
  // The built-in test signal (demo_signal.h), announced as a 64-bit float WAV.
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

 private:
  // The steps of Open, each false (or -1) with a one-line message naming the file:
  // the descriptor of path once it is worth handing to libsndfile (not a folder, a terminal or an
  // empty file; a regular file's container sizes checked), st telling what it is;
  int OpenChecked(const std::string& path, struct stat& st, std::string& error);
  // libsndfile on it, the tags and metadata read: a regular file through the descriptor,
  // anything else as a stream;
  bool OpenLibrary(int fd, const struct stat& st, std::string& error);
  // a WAV file whose data size is "unknown": its samples raw, to the file's end (else file_);
  SNDFILE* ReadToFileEnd(int fd, int64_t fileSize);
  // what libsndfile found held against what a conversion reads (channels, a rate, frames).
  bool CheckDeclared(std::string& error);
  // At the input's end, after position_ frames: false with error set when strict (or when no
  // frame came) and the header promised more; shortEnd_ noted otherwise.
  bool CheckEnd(std::string& error);

  std::unique_ptr<StreamSource> stream_;  // before file_: libsndfile reads through it until sf_close
  std::unique_ptr<FileRange> range_;      // the same, for a WAV file's samples read raw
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

// Frames read from an input, interleaved with stride samples to a frame, spread into blocks, one
// a channel (the first blocks.size() channels of the frame), each filled with zeros from frames
// on to length: a block past the input's end, and the rest of its last one, are silence.
void Deinterleave(const double* interleaved, int stride, int64_t frames, int64_t length,
                  std::vector<std::vector<double>>& blocks);
