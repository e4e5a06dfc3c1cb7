// The converter's side of a conversion (--rate): the filter designed for the pair of rates and a
// preset in the signal-processing layer (dsp/resample.h), and the stream loop that runs it.
//
// The loop cuts the output into time slices of SliceOutputs(plan) frames, fixed by the plan
// alone; each slice of each channel is one ResampleRun call given the input span
// ResampleInputRange names, so it needs nothing of its neighbours. The slices of one round (about
// two slices of a channel per thread) run at once on the run's threads, on the one plan, read-only, each thread
// with its own work (ResampleWorkSize); then the round's outputs are written in order, on a thread
// of their own while the next round is read and computed (on the caller's with one thread), and
// the input before the next round's first span is let go. Memory is the input of a round's spans
// and two rounds' outputs, whatever the file's length. Every output is a pure function of the input
// and its index, so the bytes are the same at every number of threads.
#pragma once

#include <cstdint>
#include <string>

#include "dsp/resample.h"

class InputSound;   // input_sound.h
class OutputSound;  // output_sound.h
class Progress;     // progress.h

// The plan of the converter, freed with it.
class Converter {
 public:
  Converter() = default;
  ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Designs the filter for inRate -> outRate Hz at quality (a DspResampleQuality); false with a
  // one-line message for a pair the layer refuses (the filter would be too long) or no memory.
  bool Open(int32_t inRate, int32_t outRate, int32_t quality, std::string& error);
  const ResamplePlan& plan() const { return *plan_; }

 private:
  ResamplePlan* plan_ = nullptr;
};

// Output frames per slice: at most kSliceOutputs, and fewer when the rate falls, so that a slice
// reads at most about kSliceInputs frames; at least 1. Long enough that the two-stage form's
// transforms at a call's ends, which the neighbouring call makes again, cost little (at 2^14
// 44.1 -> 48 kHz on one core took a tenth longer), short enough for a round to keep every thread
// busy with two buffers in flight.
constexpr int64_t kSliceOutputs = int64_t{1} << 15;
constexpr int64_t kSliceInputs = int64_t{1} << 16;
int32_t SliceOutputs(const ResamplePlan& plan);

// Outputs of all the channels one round holds at most (two buffers of them: one written while
// the next is computed), unless a single slice of every channel is more.
constexpr int64_t kRoundSamples = int64_t{1} << 21;

// The threads a file of frames input frames (-1: a stream, of unknown length) and channels
// channels keeps busy, out of wanted: no more than the slices of a channel a round takes (all of
// the file's, or those kRoundSamples holds) times the channels.
int ConverterThreads(const ResamplePlan& plan, int64_t frames, int channels, int wanted);

// Streams input through the converter into output on threads threads (1 to kMaxThreads).
// Returns the input frames read, or -1 with error set.
int64_t StreamThroughConverter(InputSound& input, const ResamplePlan& plan, OutputSound& output, int threads,
                               Progress& progress, std::string& error);

// The converter's line of the summary: its preset, L / M, its stages and taps, and what it holds
// to: flat within +-0.01 dB to a fraction of the lower Nyquist frequency, everything else down
// by at least the preset's rejection; for equal rates, a copy.
std::string DescribeConverter(const ResamplePlan& plan);
// What a preset holds to, as the summary says it: flat within +-0.01 dB to this fraction of the
// lower Nyquist frequency, and everything else at least this many dB down.
double PresetFlatFraction(int32_t quality);
int PresetRejectionDb(int32_t quality);
