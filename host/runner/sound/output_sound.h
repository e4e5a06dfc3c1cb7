// The runner's output through libsndfile: a sound file written through an AtomicFile, so that
// it appears only when complete and checked (read_back.h), or standard output (a pipe through
// StreamSink, a file it was redirected into through DescriptorSink); its samples rounded,
// dithered and clipped (sample_rounding.h), its string tags and other metadata. Knows nothing of
// the effect or the command line.
#pragma once

#include <sndfile.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/runner/sound/descriptor_sink.h"
#include "host/runner/sound/output_format.h"
#include "host/runner/sound/sample_rounding.h"
#include "host/runner/sound/sound_metadata.h"
#include "host/runner/sound/sound_tags.h"
#include "host/runner/sound/stream_io.h"
#include "host/runner/system/atomic_file.h"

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
  // written, -1 when not known before the end (a stream's header then says so); ditherSeed starts
  // the dither's generators (SampleRounding::Configure).
  bool Create(const std::string& target, const OutputEncoding& encoding, int sampleRate, int channels, bool dither,
              std::string& error, int64_t frames = -1, uint64_t ditherSeed = SampleRounding::kDitherSeed);
  // Sets the string tags; a container that holds no such tag refuses it, and some drop tags
  // they took (heldStrings tells). Returns the names of those refused. A container whose tags
  // are UTF-8 gets text that is not as Windows-1252 made UTF-8 (convertedStrings tells).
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
  // The SF_STR_ ids of the tags SetStrings made UTF-8.
  const std::vector<int>& convertedStrings() const { return convertedStrings_; }

 private:
  // Standard output redirected into a file: the descriptor to write it through and its start
  // (false with a message when there is none to be had), and their release.
  bool PlaceRedirected(std::string& error);
  void ReleaseRedirected();
  void Truncate();

  AtomicFile atomic_;
  DescriptorSink descriptor_;         // the file, or standard output redirected into one
  std::unique_ptr<StreamSink> sink_;  // standard output as a pipe; outlives file_
  bool standardOutput_ = false;
  off_t redirectStart_ = -1;        // standard output redirected into a file: where this output began
  int redirectFd_ = -1;             // and the descriptor it is written through (stdout's or its own)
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
  std::vector<int> convertedStrings_;
};
