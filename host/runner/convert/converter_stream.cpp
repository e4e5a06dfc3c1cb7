// The converter's side of a conversion (converter_stream.h).
#include "host/runner/convert/converter_stream.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "host/runner/convert/progress.h"
#include "host/runner/effects/thread_crew.h"
#include "host/runner/sound/input_sound.h"
#include "host/runner/sound/output_sound.h"
#include "host/runner/system/signals.h"
#include "host/runner/system/text.h"

namespace {

// What each preset holds to, as dsp/resample.h states and tests/dsp/resample_test.cpp measures:
// flat within +-0.01 dB to this fraction of the lower Nyquist frequency, and everything else at
// least this far down from it.
constexpr double kFlatFraction[DSP_RESAMPLE_QUALITY_COUNT] = {0.80, 0.85, 0.90, 0.95};
constexpr int kRejectionDb[DSP_RESAMPLE_QUALITY_COUNT] = {80, 100, 130, 150};

// Input frames asked of the file at a time.
constexpr int64_t kReadFrames = int64_t{1} << 15;

// The most slices of every channel a round holds within kRoundSamples outputs; at least one.
int64_t RoundSlices(int64_t slice, int channels) { return std::max<int64_t>(1, kRoundSamples / (slice * channels)); }

std::string DspFailure(const char* what, DspStatus status) {
  return std::string("the converter's ") + what + " failed (" + DspStatusName(status) + ")";
}

// One round's slices of all the channels, taken by the threads one (slice, channel) at a time.
struct Round {
  const ResamplePlan* plan = nullptr;
  int channels = 0;
  int64_t slice = 0;
  // The input held: positions [start, start + size) of each channel, and the frames read.
  const std::vector<std::vector<double>>* window = nullptr;
  int64_t start = 0;
  int64_t framesRead = 0;
  int64_t first = 0;  // the round's first output
  int64_t count = 0;  // its outputs
  std::atomic<int64_t> nextTask{0};
  std::atomic<int> status{DSP_OK};
  std::vector<std::vector<double>>* work = nullptr;      // a thread's
  std::vector<std::vector<double>>* sliceOut = nullptr;  // a thread's
  double* out = nullptr;                                 // count x channels, interleaved
};

void RunShare(Round& r, int thread) {
  std::vector<double>& work = (*r.work)[static_cast<size_t>(thread)];
  std::vector<double>& sliceOut = (*r.sliceOut)[static_cast<size_t>(thread)];
  const int64_t slices = (r.count + r.slice - 1) / r.slice;
  const double empty = 0.0;
  for (int64_t task; (task = r.nextTask.fetch_add(1)) < slices * r.channels;) {
    const int64_t s = task / r.channels;
    const int c = static_cast<int>(task % r.channels);
    const int64_t offset = s * r.slice;
    const int32_t n = static_cast<int32_t>(std::min(r.slice, r.count - offset));
    const std::vector<double>& in = (*r.window)[static_cast<size_t>(c)];
    const DspStatus status = ResampleRun(
        r.plan, in.empty() ? &empty : in.data(), r.start, static_cast<int64_t>(in.size()), r.framesRead,
        r.first + offset, n, sliceOut.data(), work.empty() ? nullptr : work.data(), static_cast<int64_t>(work.size()));
    if (status != DSP_OK) {
      r.status.store(status);
      continue;
    }
    double* to = r.out + offset * r.channels + c;
    for (int32_t j = 0; j < n; ++j) to[static_cast<int64_t>(j) * r.channels] = sliceOut[static_cast<size_t>(j)];
  }
}

// Writes one round's outputs while the next is read and computed: a thread of its own that takes
// a buffer at a time, or the caller itself when it is not started or no thread can be. Only it
// touches the output between Start and Finish.
class RoundWriter {
 public:
  explicit RoundWriter(OutputSound& output) : output_(output) {}
  ~RoundWriter() { Finish(); }
  RoundWriter(const RoundWriter&) = delete;
  RoundWriter& operator=(const RoundWriter&) = delete;

  void Start() {
    FatalSignalBlock block;  // the signals stay the main thread's
    try {
      thread_ = std::thread([this] { Serve(); });
    } catch (const std::system_error&) {
      // No thread: Write writes on the caller's.
    }
  }
  // Waits for the write before, then hands over frames frames of buffer (which stays untouched
  // until the next Write or Finish returns); false, with error, once a write failed.
  bool Write(const double* buffer, int64_t frames, std::string& error) {
    if (!thread_.joinable()) return output_.Write(buffer, frames, error);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == nullptr; });
    if (failed_) {
      error = error_;
      return false;
    }
    pending_ = buffer;
    frames_ = frames;
    ready_.notify_one();
    return true;
  }
  // Waits for the last write and ends the thread; false, with error, when a write failed.
  bool Finish(std::string& error) {
    Finish();
    if (failed_) error = error_;
    return !failed_;
  }

 private:
  void Finish() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    ready_.notify_one();
    thread_.join();
  }
  void Serve() {
    AllowFaultSignals();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return pending_ != nullptr || stop_; });
      if (pending_ == nullptr) return;
      const double* buffer = pending_;
      const int64_t frames = frames_;
      lock.unlock();
      std::string error;
      bool ok = false;
      try {
        ok = output_.Write(buffer, frames, error);
      } catch (const std::bad_alloc&) {
        error = "out of memory";
      }
      lock.lock();
      if (!ok && !failed_) {
        failed_ = true;
        error_ = error.empty() ? "the write failed" : error;
      }
      pending_ = nullptr;
      done_.notify_one();
    }
  }

  OutputSound& output_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_, done_;
  const double* pending_ = nullptr;
  int64_t frames_ = 0;
  bool stop_ = false;
  bool failed_ = false;
  std::string error_;
};

}  // namespace

Converter::~Converter() { FreeResamplePlan(plan_); }

bool Converter::Open(int32_t inRate, int32_t outRate, int32_t quality, std::string& error) {
  const DspStatus status = CreateResamplePlan(&plan_, inRate, outRate, quality);
  if (status == DSP_OK) return true;
  plan_ = nullptr;
  if (status == DSP_TOO_LONG) {
    error = "--rate " + std::to_string(outRate) + ": " + std::to_string(inRate) + " Hz to " + std::to_string(outRate) +
            " Hz would take a filter longer than the converter makes (" + std::to_string(kResampleMaxTaps) +
            " taps per output)";
    // A rate written in kHz without its k.
    if (outRate < 1000 && int64_t{outRate} * 1000 > inRate) {
      error += "; did you mean " + std::to_string(outRate) + "k (" + std::to_string(int64_t{outRate} * 1000) + " Hz)?";
    }
  } else {
    error = DspFailure("design", status);
  }
  return false;
}

int32_t SliceOutputs(const ResamplePlan& plan) {
  const int64_t byInput = kSliceInputs * plan.up / plan.down;
  return static_cast<int32_t>(std::max<int64_t>(1, std::min(kSliceOutputs, byInput)));
}

int ConverterThreads(const ResamplePlan& plan, int64_t frames, int channels, int wanted) {
  int64_t length = INT64_MAX;  // a stream's: not known
  if (frames >= 0 && ResampleOutputLength(&plan, frames, &length) != DSP_OK) length = INT64_MAX;
  const int64_t slice = SliceOutputs(plan);
  const int64_t tasks = std::min(length / slice + (length % slice != 0), RoundSlices(slice, channels)) * channels;
  return static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(wanted, tasks)));
}

int64_t StreamThroughConverter(InputSound& input, const ResamplePlan& plan, OutputSound& output, int threads,
                               Progress& progress, std::string& error) {
  const int channels = input.channels();
  const int64_t slice = SliceOutputs(plan);
  // A round is about two tasks (a slice of a channel) a thread, enough for the threads to finish
  // together, and at most kRoundSamples outputs of all the channels.
  const int64_t slicesPerRound =
      std::clamp<int64_t>((2 * int64_t{threads} + channels - 1) / channels, 1, RoundSlices(slice, channels));
  const int64_t perRound = slice * slicesPerRound;
  const int64_t workLen = ResampleWorkSize(&plan, static_cast<int32_t>(slice));
  if (workLen < 0) {
    error = DspFailure("work", DSP_BAD_SIZE);
    return -1;
  }
  std::vector<std::vector<double>> window(static_cast<size_t>(channels));
  std::vector<std::vector<double>> work(static_cast<size_t>(threads),
                                        std::vector<double>(static_cast<size_t>(workLen)));
  std::vector<std::vector<double>> sliceOut(static_cast<size_t>(threads),
                                            std::vector<double>(static_cast<size_t>(slice)));
  std::vector<double> interleaved(static_cast<size_t>(kReadFrames * channels));
  // Two rounds' outputs: one being written while the next is computed.
  std::vector<double> roundOut[2] = {std::vector<double>(static_cast<size_t>(perRound * channels)),
                                     std::vector<double>(static_cast<size_t>(perRound * channels))};

  Round round;
  round.plan = &plan;
  round.channels = channels;
  round.slice = slice;
  round.window = &window;
  round.work = &work;
  round.sliceOut = &sliceOut;
  ThreadCrew crew([&round](int thread, int) { RunShare(round, thread); });
  crew.Start(threads);
  // With one thread (-j 1) the caller writes too: one core does all.
  RoundWriter writer(output);
  if (threads > 1) writer.Start();
  int buffer = 0;

  int64_t windowStart = 0, framesRead = 0, next = 0, total = INT64_MAX;
  bool ended = false;
  int64_t result = -1;
  for (;;) {
    // The input before the round's first span is not needed again.
    int64_t reachFirst = 0, reachEnd = 0;
    DspStatus status = ResampleInputRange(&plan, next, 1, &reachFirst, &reachEnd);
    if (status != DSP_OK) {
      error = DspFailure("input range", status);
      break;
    }
    const int64_t drop = std::min(std::max<int64_t>(0, reachFirst - windowStart), framesRead - windowStart);
    if (drop > 0) {
      for (std::vector<double>& w : window) w.erase(w.begin(), w.begin() + static_cast<ptrdiff_t>(drop));
      windowStart += drop;
    }
    int64_t count = std::min(perRound, total - next);
    if (count <= 0) {
      result = framesRead;
      break;
    }
    // Read until the round's last output has its whole span, or the input ends.
    status = ResampleInputRange(&plan, next + count - 1, 1, &reachFirst, &reachEnd);
    if (status != DSP_OK) {
      error = DspFailure("input range", status);
      break;
    }
    bool failed = false;
    while (!ended && framesRead < reachEnd) {
      const int64_t n = input.Read(interleaved.data(), kReadFrames, error);
      if (n < 0) {
        failed = true;
        break;
      }
      for (int c = 0; c < channels; ++c) {
        std::vector<double>& w = window[static_cast<size_t>(c)];
        const size_t held = w.size();
        w.resize(held + static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i)
          w[held + static_cast<size_t>(i)] = interleaved[static_cast<size_t>(i * channels + c)];
      }
      framesRead += n;
      progress.Update(framesRead);
      if (n < kReadFrames) {  // a read comes back short only at the end
        ended = true;
        status = ResampleOutputLength(&plan, framesRead, &total);
        if (status != DSP_OK) {
          error = DspFailure("output length", status);
          failed = true;
          break;
        }
      }
    }
    if (failed) break;
    count = std::min(count, total - next);
    if (count <= 0) continue;  // the end: the next pass finds nothing left

    round.start = windowStart;
    round.framesRead = framesRead;
    round.first = next;
    round.count = count;
    round.nextTask.store(0);
    round.out = roundOut[buffer].data();
    crew.Run();
    if (round.status.load() != DSP_OK) {
      error = DspFailure("kernel", static_cast<DspStatus>(round.status.load()));
      break;
    }
    if (!writer.Write(roundOut[buffer].data(), count, error)) break;
    buffer ^= 1;
    next += count;
  }
  crew.Stop();
  std::string writeError;
  if (!writer.Finish(writeError) && result >= 0) {
    error = writeError;
    result = -1;
  }
  return result;
}

double PresetFlatFraction(int32_t quality) { return kFlatFraction[quality]; }
int PresetRejectionDb(int32_t quality) { return kRejectionDb[quality]; }

std::string DescribeConverter(const ResamplePlan& plan) {
  if (plan.up == plan.down) return "equal rates: the samples pass through unchanged (re-encoded only)";
  const int q = plan.quality;
  std::string stages;
  if (plan.stages == 1) {
    stages = Format("one stage, %d taps per output (%s)", plan.tapCount, Plural(plan.up, "phase", "phases").c_str());
  } else if (plan.post == nullptr || plan.post->tapCount == 0) {
    stages = Format("one stage by transforms: %d taps at %d Hz (transforms of %d)", plan.preTapCount - 1, plan.preRate,
                    plan.preSize);
    if (plan.post != nullptr && plan.post->down > 1) stages += Format(", then one output in %d kept", plan.post->down);
  } else {
    stages =
        Format("two stages, %d taps at %d Hz (transforms of %d), then %d taps per output (%s)", plan.preTapCount - 1,
               plan.preRate, plan.preSize, plan.post->tapCount, Plural(plan.post->up, "phase", "phases").c_str());
  }
  const double nyquist = std::min(plan.inRate, plan.outRate) / 2.0;
  return Format(
      "%s, %d / %d, %s; flat within +-0.01 dB to %.0f Hz (%.2f of the lower Nyquist frequency, %g Hz), "
      "everything else at least %d dB down; no delay",
      kDspResampleQualityNames[q], plan.up, plan.down, stages.c_str(), kFlatFraction[q] * nyquist, kFlatFraction[q],
      nyquist, kRejectionDb[q]);
}
