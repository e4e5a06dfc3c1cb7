// tarvex-compare: the engine against the resampling libraries one would pick instead for integer
// up-sampling, libsoxr and libsamplerate, through their public streaming interfaces.
//
// Every row up-samples one mono stream of the same multi-tone signal (48 tones below 0.4 of the
// input Nyquist, i.e. below 9.6 kHz at 48 kHz) by 2, 4 and 8, fed in blocks of 512 input samples
// to a converter made once and warmed up (steady state). Timed: the processing calls only; the
// libsamplerate rows get their float input converted beforehand. Counter ns_per_out = time per
// output sample actually produced.
//
// Quality, once per row before any timing: the same signal, periodic over kPeriod input samples,
// runs through a fresh converter for kMeasurePeriods periods; the last factor * kPeriod outputs
// are one whole period of a periodic output (every row is periodically time-invariant for an
// integer ratio), so FFTW's transform of them needs no window and shows no leakage. image_db =
// energy above the input's Nyquist / energy below it; tone_db = the worst gain error of the
// tones. The summary after the table pairs every library row with the cheapest engine setting of
// at least its image rejection.
#include <benchmark/benchmark.h>

#include <fftw3.h>
#include <samplerate.h>
#include <soxr.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dsp/dsp.h"
#include "dsp/engine.h"

namespace {

constexpr int32_t kBlock = 512;     // input samples per call
constexpr int32_t kPeriod = 16384;  // the signal repeats after this many inputs
constexpr int32_t kBlocksPerPeriod = kPeriod / kBlock;
constexpr int32_t kMeasurePeriods = 3;                   // periods fed, the analysed one last
constexpr int32_t kWarmupBlocks = 2 * kBlocksPerPeriod;  // blocks processed before timing
constexpr double kInputRate = 48000.0;

// kToneCount tones of equal amplitude on whole FFT bins of kPeriod (bin k = k / kPeriod cycles per
// input sample), spaced evenly on a log scale from bin kLowBin (29 Hz at 48 kHz) to the last bin
// below 0.2 cycles per input sample (0.4 of the input Nyquist, 9.6 kHz); the first image lies at
// 0.8. Many tones rather than a few: the images then sample a stopband's side lobes at many
// unrelated places, and the energy ratio is that of broadband content, not of where a few images
// happen to fall against a filter's nulls.
constexpr int32_t kToneCount = 48;
constexpr int32_t kLowBin = 10;
constexpr int32_t kHighBin = kPeriod / 5;  // 0.2 * kPeriod rounded down
constexpr double kToneAmplitude = 0.03;

struct Tone {
  int32_t bin;
  double phase;
};

std::vector<Tone> MakeTones() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> phase(0.0, 6.283185307179586);
  std::vector<Tone> tones;
  int32_t last = 0;
  for (int32_t i = 0; i < kToneCount; ++i) {
    const double place = kLowBin * std::pow(static_cast<double>(kHighBin) / kLowBin, i / (kToneCount - 1.0));
    int32_t bin = static_cast<int32_t>(std::lround(place));
    if (bin <= last) bin = last + 1;
    if (bin > kHighBin) break;
    tones.push_back({bin, phase(rng)});
    last = bin;
  }
  return tones;
}
const std::vector<Tone> kTones = MakeTones();

const int32_t kFactors[] = {2, 4, 8};
const int32_t kTapCounts[] = {16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384};

enum class Library { kTarvex, kSoxr, kSamplerate };

struct RowSetup {
  Library library;
  int32_t factor;
  int32_t setting;      // tap count, soxr recipe or libsamplerate converter
  std::string setName;  // "N=16", "HQ", "SINC_FASTEST"
  unsigned long soxrFlags = 0;
  std::string Name() const {
    const char* lib = library == Library::kTarvex ? "tarvex" : library == Library::kSoxr ? "soxr" : "samplerate";
    return std::string(lib) + "/" + setName + "/L" + std::to_string(factor);
  }
};

struct InputCycle {
  std::vector<double> d;
  std::vector<float> f;
};

InputCycle MakeInput() {
  InputCycle in;
  in.d.resize(kPeriod);
  in.f.resize(kPeriod);
  const long double twoPi = 6.283185307179586476925286766559L;
  for (int32_t i = 0; i < kPeriod; ++i) {
    long double v = 0;
    for (const Tone& t : kTones) v += kToneAmplitude * std::cos(twoPi * t.bin * i / kPeriod + t.phase);
    in.d[i] = static_cast<double>(v);
    in.f[i] = static_cast<float>(v);
  }
  return in;
}

// One converter, streaming: Process consumes block blockIndex of the cycle (kBlock inputs) and
// returns the outputs it made (-1 on failure), kept until the next call.
class Upsampler {
 public:
  virtual ~Upsampler() = default;
  virtual long Process(int32_t blockIndex) = 0;
  virtual void AppendOutput(std::vector<double>* dst, long count) const = 0;
  virtual const void* Output() const = 0;
  virtual std::string Engine() const = 0;
};

class TarvexUpsampler : public Upsampler {
 public:
  TarvexUpsampler(const InputCycle& in, int32_t factor, int32_t taps)
      : in_(in), factor_(factor), out_(static_cast<size_t>(factor) * kBlock) {
    EngineStart(&engine_, factor, taps, kBlock);
  }
  ~TarvexUpsampler() override { EngineStop(&engine_); }
  long Process(int32_t blockIndex) override {
    return EngineProcess(&engine_, in_.d.data() + blockIndex * kBlock, kBlock, out_.data(), factor_)
               ? long{factor_} * kBlock
               : -1;
  }
  void AppendOutput(std::vector<double>* dst, long count) const override {
    dst->insert(dst->end(), out_.begin(), out_.begin() + count);
  }
  const void* Output() const override { return out_.data(); }
  std::string Engine() const override { return DspVariantName(DspVariantIndex()); }

 private:
  const InputCycle& in_;
  int32_t factor_;
  std::vector<double> out_;
  UpsampleEngine engine_;
};

// Output room: four blocks' worth, so that a converter that holds samples back never runs short.
constexpr long kOutputRoom = 4;

class SoxrUpsampler : public Upsampler {
 public:
  SoxrUpsampler(const InputCycle& in, int32_t factor, int32_t recipe, unsigned long flags)
      : in_(in), out_(static_cast<size_t>(kOutputRoom * factor * kBlock)) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(static_cast<unsigned long>(recipe), flags);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(kInputRate, kInputRate * factor, 1, &error, &io, &quality, &runtime);
    if (error != nullptr && soxr_ != nullptr) {
      soxr_delete(soxr_);
      soxr_ = nullptr;
    }
  }
  ~SoxrUpsampler() override {
    if (soxr_ != nullptr) soxr_delete(soxr_);
  }
  long Process(int32_t blockIndex) override {
    if (soxr_ == nullptr) return -1;
    const double* in = in_.d.data() + blockIndex * kBlock;
    size_t used = 0, made = 0;
    while (used < static_cast<size_t>(kBlock)) {
      size_t idone = 0, odone = 0;
      if (soxr_process(soxr_, in + used, kBlock - used, &idone, out_.data() + made, out_.size() - made, &odone) !=
          nullptr) {
        return -1;
      }
      used += idone;
      made += odone;
      if (idone == 0 && odone == 0) return -1;  // neither room nor progress
    }
    return static_cast<long>(made);
  }
  void AppendOutput(std::vector<double>* dst, long count) const override {
    dst->insert(dst->end(), out_.begin(), out_.begin() + count);
  }
  const void* Output() const override { return out_.data(); }
  std::string Engine() const override { return soxr_ != nullptr ? soxr_engine(soxr_) : "none"; }

 private:
  const InputCycle& in_;
  std::vector<double> out_;
  soxr_t soxr_ = nullptr;
};

class SamplerateUpsampler : public Upsampler {
 public:
  SamplerateUpsampler(const InputCycle& in, int32_t factor, int32_t converter)
      : in_(in), factor_(factor), out_(static_cast<size_t>(kOutputRoom * factor * kBlock)) {
    int error = 0;
    src_ = src_new(converter, 1, &error);
  }
  ~SamplerateUpsampler() override {
    if (src_ != nullptr) src_delete(src_);
  }
  long Process(int32_t blockIndex) override {
    if (src_ == nullptr) return -1;
    const float* in = in_.f.data() + blockIndex * kBlock;
    long used = 0, made = 0;
    while (used < kBlock) {
      SRC_DATA data{};
      data.data_in = in + used;
      data.input_frames = kBlock - used;
      data.data_out = out_.data() + made;
      data.output_frames = static_cast<long>(out_.size()) - made;
      data.end_of_input = 0;
      data.src_ratio = factor_;
      if (src_process(src_, &data) != 0) return -1;
      used += data.input_frames_used;
      made += data.output_frames_gen;
      if (data.input_frames_used == 0 && data.output_frames_gen == 0) return -1;
    }
    return made;
  }
  void AppendOutput(std::vector<double>* dst, long count) const override {
    dst->insert(dst->end(), out_.begin(), out_.begin() + count);
  }
  const void* Output() const override { return out_.data(); }
  std::string Engine() const override { return "float"; }

 private:
  const InputCycle& in_;
  int32_t factor_;
  std::vector<float> out_;
  SRC_STATE* src_ = nullptr;
};

std::unique_ptr<Upsampler> MakeUpsampler(const RowSetup& setup, const InputCycle& in) {
  switch (setup.library) {
    case Library::kTarvex: return std::make_unique<TarvexUpsampler>(in, setup.factor, setup.setting);
    case Library::kSoxr: return std::make_unique<SoxrUpsampler>(in, setup.factor, setup.setting, setup.soxrFlags);
    case Library::kSamplerate: return std::make_unique<SamplerateUpsampler>(in, setup.factor, setup.setting);
  }
  return nullptr;
}

struct Quality {
  bool ok = false;
  double imageDb = 0, toneDb = 0;
  std::string engine;
};

Quality Measure(const RowSetup& setup, const InputCycle& in) {
  Quality q;
  std::unique_ptr<Upsampler> up = MakeUpsampler(setup, in);
  q.engine = up->Engine();
  std::vector<double> y;
  y.reserve(static_cast<size_t>(kMeasurePeriods + 1) * kPeriod * setup.factor);
  for (int32_t b = 0; b < kMeasurePeriods * kBlocksPerPeriod; ++b) {
    const long made = up->Process(b % kBlocksPerPeriod);
    if (made < 0) return q;
    up->AppendOutput(&y, made);
  }
  // At least two periods out, so that the analysed one lies past the start-up: the longest filter
  // measured spans 16384 / 2 inputs, half a period, and a library's delay is far shorter.
  const size_t m = static_cast<size_t>(setup.factor) * kPeriod;
  if (y.size() < 2 * m) return q;
  double* time = fftw_alloc_real(m);
  fftw_complex* freq = fftw_alloc_complex(m / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(m), time, freq, FFTW_ESTIMATE);
  for (size_t i = 0; i < m; ++i) time[i] = y[y.size() - m + i];
  fftw_execute(plan);
  auto power = [&](size_t k) { return freq[k][0] * freq[k][0] + freq[k][1] * freq[k][1]; };
  // Output bin spacing = input rate / kPeriod: the input's Nyquist is bin kPeriod / 2, which
  // carries no signal and is counted on neither side.
  double below = 0, above = 0;
  // Bins other than DC and the output's Nyquist stand for both signs of their frequency.
  for (size_t k = 0; k < static_cast<size_t>(kPeriod / 2); ++k) below += (k == 0 ? 1.0 : 2.0) * power(k);
  for (size_t k = kPeriod / 2 + 1; k <= m / 2; ++k) above += (k == m / 2 ? 1.0 : 2.0) * power(k);
  double worst = 0;
  for (const Tone& t : kTones) {
    const double gain = std::sqrt(power(static_cast<size_t>(t.bin))) / (kToneAmplitude * static_cast<double>(m) / 2.0);
    const double db = 20.0 * std::log10(gain);
    if (std::fabs(db) > std::fabs(worst)) worst = db;
  }
  fftw_destroy_plan(plan);
  fftw_free(freq);
  fftw_free(time);
  q.ok = below > 0;
  q.imageDb = above > 0 ? 10.0 * std::log10(above / below) : -400.0;
  q.toneDb = worst;
  return q;
}

using Clock = std::chrono::steady_clock;

struct RowResult {
  RowSetup setup;
  Quality quality;
  double nsPerOut = -1;
};
std::vector<RowResult> g_rows;

void BenchRow(benchmark::State& state, size_t rowIndex, const InputCycle* in) {
  const RowResult& row = g_rows[rowIndex];
  std::unique_ptr<Upsampler> up = MakeUpsampler(row.setup, *in);
  for (int32_t b = 0; b < kWarmupBlocks; ++b) {
    if (up->Process(b % kBlocksPerPeriod) < 0) {
      state.SkipWithError("the converter refused a block");
      return;
    }
  }
  int32_t block = 0;
  long long outputs = 0;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    const long made = up->Process(block);
    if (made < 0) {
      state.SkipWithError("the converter refused a block");
      break;
    }
    outputs += made;
    block = block + 1 == kBlocksPerPeriod ? 0 : block + 1;
    benchmark::DoNotOptimize(up->Output());
    benchmark::ClobberMemory();
  }
  const double elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  state.SetItemsProcessed(outputs);
  state.counters["ns_per_out"] = outputs > 0 ? elapsed / static_cast<double>(outputs) : 0.0;
  state.counters["image_db"] = row.quality.imageDb;
  state.counters["tone_db"] = row.quality.toneDb;
}

// Takes each row's ns per output as Google Benchmark reports it.
class CompareReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that a saved run reads as plain text.
  CompareReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      auto it = run.counters.find("ns_per_out");
      if (it == run.counters.end()) continue;
      for (RowResult& row : g_rows) {
        if (row.setup.Name() == run.benchmark_name()) row.nsPerOut = it->second;
      }
    }
  }
};

bool Usable(const RowResult& r) { return r.quality.ok && r.nsPerOut >= 0; }

// Pairs each row of one side (library rows, or with fromTarvex the engine's rows) with the cheapest
// row of the other side at the same factor whose image rejection is at least as good. The last
// column is always library time / Tarvex time: above 1, Tarvex is the faster of the pair.
void PrintMatches(bool fromTarvex) {
  if (fromTarvex) {
    std::printf("\nEach Tarvex row against the cheapest library row with at least its image rejection\n");
  } else {
    std::printf("\nEach library row against the cheapest Tarvex setting with at least its image rejection\n");
  }
  std::printf("%-34s %9s %9s   %-34s %9s %9s %11s\n", "row", "ns/out", "image dB", "match", "ns/out", "image dB",
              "lib/Tarvex");
  for (const RowResult& row : g_rows) {
    if ((row.setup.library == Library::kTarvex) != fromTarvex || !Usable(row)) continue;
    const RowResult* best = nullptr;
    const RowResult* strongest = nullptr;  // the other side's best rejection, when none is enough
    for (const RowResult& other : g_rows) {
      if ((other.setup.library == Library::kTarvex) == fromTarvex || other.setup.factor != row.setup.factor ||
          !Usable(other)) {
        continue;
      }
      if (strongest == nullptr || other.quality.imageDb < strongest->quality.imageDb) strongest = &other;
      if (other.quality.imageDb <= row.quality.imageDb && (best == nullptr || other.nsPerOut < best->nsPerOut)) {
        best = &other;
      }
    }
    std::printf("%-34s %9.3f %9.1f   ", row.setup.Name().c_str(), row.nsPerOut, row.quality.imageDb);
    if (best != nullptr) {
      const double lib = fromTarvex ? best->nsPerOut : row.nsPerOut;
      const double tarvex = fromTarvex ? row.nsPerOut : best->nsPerOut;
      std::printf("%-34s %9.3f %9.1f %10.2fx\n", best->setup.Name().c_str(), best->nsPerOut, best->quality.imageDb,
                  lib / tarvex);
    } else if (strongest != nullptr && !fromTarvex) {
      // Not reached: a Tarvex setting that did would cost more than the strongest one measured, so
      // the ratio is below that of the strongest.
      std::printf("%-34s %9.3f %9.1f  <%8.3gx  (not reached; best shown)\n", strongest->setup.Name().c_str(),
                  strongest->nsPerOut, strongest->quality.imageDb, row.nsPerOut / strongest->nsPerOut);
    } else if (strongest != nullptr) {
      std::printf("%-34s %9.3f %9.1f %11s  (not reached; best shown)\n", strongest->setup.Name().c_str(),
                  strongest->nsPerOut, strongest->quality.imageDb, "-");
    } else {
      std::printf("none measured at this factor\n");
    }
  }
}

void PrintSummary() {
  std::printf(
      "\nns per output sample, image rejection (energy above the input Nyquist / below, dB), worst tone "
      "gain error (dB)\n");
  std::printf("%-34s %10s %10s %9s  %s\n", "row", "ns/out", "image dB", "tone dB", "engine");
  for (const RowResult& r : g_rows) {
    if (!r.quality.ok) {
      std::printf("%-34s %10s %10s %9s  %s (quality not measured)\n", r.setup.Name().c_str(), "-", "-", "-",
                  r.quality.engine.c_str());
      continue;
    }
    char ns[32];
    if (r.nsPerOut >= 0) {
      std::snprintf(ns, sizeof ns, "%.3f", r.nsPerOut);
    } else {
      std::snprintf(ns, sizeof ns, "-");
    }
    std::printf("%-34s %10s %10.1f %9.3f  %s\n", r.setup.Name().c_str(), ns, r.quality.imageDb, r.quality.toneDb,
                r.quality.engine.c_str());
  }

  PrintMatches(false);
  PrintMatches(true);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::printf("Tarvex row chosen at load: %s; %s; %s; %s\n", DspVariantName(DspVariantIndex()), soxr_version(),
              src_get_version(), fftw_version);
  // HQ_DP: the HQ recipe computed in doubles, as the engine computes (the others run in floats).
  const struct {
    int32_t recipe;
    unsigned long flags;
    const char* name;
  } soxrRecipes[] = {{SOXR_QQ, 0, "QQ"},
                     {SOXR_LQ, 0, "LQ"},
                     {SOXR_MQ, 0, "MQ"},
                     {SOXR_HQ, 0, "HQ"},
                     {SOXR_HQ, SOXR_DOUBLE_PRECISION, "HQ_DP"}};
  const struct {
    int32_t converter;
    const char* name;
  } srcConverters[] = {
      {SRC_LINEAR, "LINEAR"}, {SRC_SINC_FASTEST, "SINC_FASTEST"}, {SRC_SINC_MEDIUM_QUALITY, "SINC_MEDIUM_QUALITY"}};
  for (int32_t factor : kFactors) {
    for (int32_t taps : kTapCounts) {
      g_rows.push_back({{Library::kTarvex, factor, taps, "N=" + std::to_string(taps)}, {}, -1});
    }
    for (const auto& r : soxrRecipes) g_rows.push_back({{Library::kSoxr, factor, r.recipe, r.name, r.flags}, {}, -1});
    for (const auto& c : srcConverters) g_rows.push_back({{Library::kSamplerate, factor, c.converter, c.name}, {}, -1});
  }
  static const InputCycle input = MakeInput();
  for (RowResult& r : g_rows) r.quality = Measure(r.setup, input);
  for (size_t i = 0; i < g_rows.size(); ++i) {
    benchmark::RegisterBenchmark(g_rows[i].setup.Name().c_str(), BenchRow, i, &input);
  }
  CompareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary();
  benchmark::Shutdown();
  return 0;
}
