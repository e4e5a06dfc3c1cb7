// tarvex-bench: nanoseconds per output sample of the up-sampling paths, over the cases L:N:n
// (up factor, tap count, input block length): the per-sample loop (the engine on row 0:
// InsertZeros, then FirOneSample per place) and the block filter on every row this processor
// runs, plus the engine on the row chosen at load. In the same run, register-only loops measure
// the processor's peak rate of separate double multiplies and adds; the limit of a case is N / L
// multiply-adds per output sample at that peak, and every path is also given as a multiple of it.
// After Google Benchmark's own table a summary prints the cases side by side and the targets.
#include <benchmark/benchmark.h>

#include <emmintrin.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/peak.h"
#include "dsp/dsp.h"
#include "dsp/dsp_internal.h"
#include "dsp/engine.h"

namespace {

struct BenchCase {
  int32_t factor, taps, block;
};
// N/L runs from 1 (16:16) to 4096 (4:16384). Five cases reach the N/L >= 16 that the limit targets
// need, 4:64 exactly. PrintSummary also looks for 8:256 and 2:16 by their factor and taps, so
// dropping either leaves its speed-up target "not measured".
const BenchCase kCases[] = {
    {2, 16, 512}, {16, 16, 512}, {4, 64, 512}, {8, 256, 512}, {2, 1024, 4096}, {4, 16384, 512}, {200, 4096, 256},
};

// The result, such as "8:256:512", ends every benchmark name of the case and is also the key
// PrintSummary looks results up by, so registration and summary must both build it here.
std::string CaseName(const BenchCase& c) {
  return std::to_string(c.factor) + ":" + std::to_string(c.taps) + ":" + std::to_string(c.block);
}

// The fixed seed gives every row, and every run, the same input for a given length.
std::vector<double> Signal(int32_t n) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> x(static_cast<size_t>(n));
  for (double& v : x) v = dist(rng);
  return x;
}

using Clock = std::chrono::steady_clock;

double ElapsedNs(Clock::time_point start) {
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// ns per output sample over the timed loop (plain counter, so that the console prints the number).
void SetOutputs(benchmark::State& state, int64_t perIteration, double elapsedNs) {
  // One iteration yields block * factor outputs, 1024 for 2:16:512. The callers widen to int64_t
  // before multiplying.
  state.SetItemsProcessed(state.iterations() * perIteration);
  const double outputs = static_cast<double>(state.iterations()) * static_cast<double>(perIteration);
  // The test keeps a run that completed no iterations from dividing by zero.
  state.counters["ns_per_out"] = outputs > 0 ? elapsedNs / outputs : 0.0;
}

// The engine with the given row forced for the whole measurement (row 0: the per-sample loop).
void BenchEngine(benchmark::State& state, BenchCase c, int32_t row) {
  // The row is process-wide state. It is forced before EngineStart and put back only after
  // EngineStop, so the engine's whole life sees one row, and later benchmarks and the summary find
  // the earlier choice again.
  const int32_t saved = DspVariantIndex();
  if (!DspForceVariant(row)) {
    state.SkipWithError("this processor cannot run the row");
    return;
  }
  const std::vector<double> x = Signal(c.block);
  std::vector<double> y(static_cast<size_t>(c.block) * static_cast<size_t>(c.factor));
  UpsampleEngine engine;
  EngineStart(&engine, c.factor, c.taps, c.block);
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    if (!EngineProcess(&engine, x.data(), c.block, y.data(), c.factor)) {
      state.SkipWithError("block refused");
      break;
    }
    // Nothing reads y, so these two calls make the compiler treat its contents as used and memory
    // as changed. Without them the work could be dropped or moved out of the loop.
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  const double elapsed = ElapsedNs(start);
  EngineStop(&engine);
  DspForceVariant(saved);
  SetOutputs(state, int64_t{c.block} * c.factor, elapsed);
}

// The block filter itself on one row, on the designed taps.
void BenchBlock(benchmark::State& state, BenchCase c, int32_t row) {
  const int32_t saved = DspVariantIndex();
  if (!DspForceVariant(row)) {
    state.SkipWithError("this processor cannot run the row");
    return;
  }
  std::vector<double> h(static_cast<size_t>(c.taps));
  DesignLowpass(UpsampleCutoff(c.factor), h.data(), c.taps, DSP_WINDOW_HAMMING, DSP_NOT_NORMALISED);
  FirState* fir = nullptr;
  CreateFirState(&fir, h.data(), c.taps, nullptr);
  // Filter state, scratch and both buffers are prepared before the clock starts, so the loop times
  // the filter call alone, without allocation or tap design.
  const int32_t scratchLen = FirUpsampleScratchSize(c.taps, c.factor, c.block);
  double* scratch = AllocValues(scratchLen);
  const std::vector<double> x = Signal(c.block);
  std::vector<double> y(static_cast<size_t>(c.block) * static_cast<size_t>(c.factor));
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    if (FirUpsampleBlock(fir, x.data(), c.block, c.factor, y.data(), scratch, scratchLen) != DSP_OK) {
      state.SkipWithError("block refused");
      break;
    }
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  const double elapsed = ElapsedNs(start);
  AlignedFree(scratch);
  FreeFirState(fir);
  DspForceVariant(saved);
  SetOutputs(state, int64_t{c.block} * c.factor, elapsed);
}

// Long enough that the call and the final summing vanish beside the loop. With six chains of 2
// lanes, one PeakSse2 call makes 2^20 * 12 = 12,582,912 multiply-adds.
constexpr int32_t kPeakRounds = 1 << 20;

// The argument lanes both picks the loop and scales the count, so it must equal the doubles per
// register of that loop: 2 for PeakSse2, 4 for PeakAvx2. Likewise kPeakChains must match the
// number of sums the loops keep, or the reported rate is wrong.
void BenchPeak(benchmark::State& state, int32_t lanes) {
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(lanes == 4 ? PeakAvx2(kPeakRounds) : PeakSse2(kPeakRounds));
  }
  const double elapsed = ElapsedNs(start);
  const double madds = static_cast<double>(state.iterations()) * static_cast<double>(kPeakRounds) * kPeakChains * lanes;
  state.counters["madd_per_ns"] = elapsed > 0 ? madds / elapsed : 0.0;
}

// Collects ns per output (and the peak rates) as the runs are reported.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Failed runs and aggregates such as means are left out. With repetitions each run
      // overwrites the one before, so the last one stands in the summary.
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      auto find = [&](const char* name) {
        auto it = run.counters.find(name);
        return it == run.counters.end() ? -1.0 : static_cast<double>(it->second);
      };
      const std::string name = run.benchmark_name();
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test. The five characters of "peak/" are then cut, so "peak/avx2" is stored as "avx2".
      if (name.rfind("peak/", 0) == 0) {
        peak_[name.substr(5)] = find("madd_per_ns");
      } else {
        nsPerOut_[name] = find("ns_per_out");
      }
    }
  }

  void PrintSummary() const {
    // The fastest loop sets the limit for every row, so the sse2 row too is measured against the
    // avx2 peak where that ran. If no peak was measured it stays 0, and the limit targets are not
    // judged.
    double peak = 0.0;
    for (const auto& p : peak_) peak = p.second > peak ? p.second : peak;
    std::printf("\nPeak separate multiply+add rate (register-only, 6 chains):");
    for (const auto& p : peak_) std::printf(" %s %.2f/ns", p.first.c_str(), p.second);
    std::printf("; limit = N/L multiply-adds per output at %.2f/ns\n\n", peak);
    const int32_t chosen = DspVariantIndex();
    std::printf("ns per output sample (x limit); chosen row at load: %s\n", DspVariantName(chosen));
    std::printf("%-15s %7s %9s %18s", "L:N:n", "N/L", "limit", "loop");
    // The header skips the same rows as the loop that prints the cells below, which keeps the
    // columns in step.
    for (int32_t row = 0; row < DSP_VARIANT_COUNT; ++row) {
      if (DspVariantRunsHere(row)) std::printf(" %18s", DspVariantName(row));
    }
    std::printf(" %13s\n", "chosen/loop");
    // A target is judged only on what this run measured (a filtered run may leave cases out).
    int avx2Within3 = -1, sse2Within6 = -1, avx2Fast = -1, defaultFast = -1;
    // A verdict starts at -1 (not measured), becomes 1 on the first case met and drops to 0 on a
    // miss. Zero sticks: met, missed, met ends as 0.
    auto judge = [](int* verdict, bool met) { *verdict = (*verdict == 0 || !met) ? 0 : 1; };
    auto cell = [](double t, double limit) {
      if (t < 0) {
        std::printf(" %18s", "-");
      } else {
        std::printf(" %9.3f (%6.2fx)", t, t / limit);
      }
    };
    for (const BenchCase& c : kCases) {
      const std::string name = CaseName(c);
      const double perOut = static_cast<double>(c.taps) / c.factor;
      // Example: at a peak of 16 multiply-adds per ns, 4:64 needs 64 / 4 = 16 per output, a limit
      // of 1 ns.
      const double limit = peak > 0.0 ? perOut / peak : 0.0;
      const double loop = Get("loop/" + name);
      std::printf("%-15s %7.2f %9.3f", name.c_str(), perOut, limit);
      cell(loop, limit);
      for (int32_t row = 0; row < DSP_VARIANT_COUNT; ++row) {
        if (DspVariantRunsHere(row)) cell(Get(std::string("block/") + DspVariantName(row) + "/" + name), limit);
      }
      // The engine was registered only under the row chosen at load, so this finds it because the
      // benchmarks restored that row.
      const double engine = Get(std::string("engine/") + DspVariantName(chosen) + "/" + name);
      // Get returns -1 for a missing result, and two of those would divide to a plausible 1.0x, so
      // both must be positive.
      const bool haveSpeedup = loop > 0 && engine > 0;
      if (haveSpeedup) {
        std::printf(" %12.1fx\n", loop / engine);
      } else {
        std::printf(" %13s\n", "-");
      }
      // These names are spelled out, so they must stay equal to what DspVariantName gave at
      // registration, or the targets silently read as not measured.
      const double avx2 = Get("block/avx2/" + name), sse2 = Get("block/sse2/" + name);
      if (perOut >= 16 && limit > 0) {
        if (avx2 > 0) judge(&avx2Within3, avx2 <= 3 * limit);
        if (sse2 > 0) judge(&sse2Within6, sse2 <= 6 * limit);
      }
      // This target counts only when avx2 is the chosen row, since the engine figure belongs to
      // whichever row was chosen.
      if (c.factor == 8 && c.taps == 256 && chosen == DSP_VARIANT_AVX2 && haveSpeedup) {
        judge(&avx2Fast, loop / engine >= 50);
      }
      if (c.factor == 2 && c.taps == 16 && haveSpeedup) judge(&defaultFast, loop / engine >= 6);
    }
    auto verdict = [](int v) { return v < 0 ? "not measured in this run" : (v ? "met" : "NOT met"); };
    std::printf("\nTargets on this processor:\n");
    if (DspVariantRunsHere(DSP_VARIANT_AVX2)) {
      std::printf("  avx2 row within 3x of the limit wherever N/L >= 16: %s\n", verdict(avx2Within3));
      std::printf("  chosen row >= 50x faster than the loop at 8:256:512: %s\n", verdict(avx2Fast));
    } else {
      std::printf("  avx2 targets: not measured, this processor cannot run the avx2 row\n");
    }
    std::printf("  sse2 row within 6x of the limit wherever N/L >= 16: %s\n", verdict(sse2Within6));
    std::printf("  chosen row >= 6x faster than the loop at 2:16:512: %s\n", verdict(defaultFast));
  }

 private:
  double Get(const std::string& name) const {
    auto it = nsPerOut_.find(name);
    return it == nsPerOut_.end() ? -1.0 : it->second;
  }
  std::map<std::string, double> peak_;
  std::map<std::string, double> nsPerOut_;
};

}  // namespace

double PeakSse2(int32_t rounds) {
  __m128d a = _mm_set1_pd(1.0);
  // Six separate sums let additions overlap: each waits only for its own previous value, so the
  // loop is not held to one addition per add latency.
  __m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0;
  for (int32_t i = 0; i < rounds; ++i) {
    s0 = _mm_add_pd(s0, _mm_mul_pd(a, a));
    // The empty statement emits no instruction but tells the compiler that a may have changed.
    // Otherwise a * a could be computed once and reused, and the multiplies would not be measured.
    __asm__("" : "+x"(a));
    s1 = _mm_add_pd(s1, _mm_mul_pd(a, a));
    __asm__("" : "+x"(a));
    s2 = _mm_add_pd(s2, _mm_mul_pd(a, a));
    __asm__("" : "+x"(a));
    s3 = _mm_add_pd(s3, _mm_mul_pd(a, a));
    __asm__("" : "+x"(a));
    s4 = _mm_add_pd(s4, _mm_mul_pd(a, a));
    __asm__("" : "+x"(a));
    s5 = _mm_add_pd(s5, _mm_mul_pd(a, a));
    __asm__("" : "+x"(a));
  }
  // All six sums feed the result, so no chain is dead code. Each lane gains 1 per round, so 2^20
  // rounds return 6 * 2^20 = 6,291,456.
  return _mm_cvtsd_f64(_mm_add_pd(_mm_add_pd(_mm_add_pd(s0, s1), _mm_add_pd(s2, s3)), _mm_add_pd(s4, s5)));
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the flags it knows, so whatever is left is reported and ends
  // the program before anything runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::printf("Row chosen at load: %s\n", DspVariantName(DspVariantIndex()));
  for (int32_t row = 0; row < DSP_VARIANT_COUNT; ++row) {
    if (!DspVariantRunsHere(row)) std::printf("Skipped row %s: this processor cannot run it\n", DspVariantName(row));
  }
  benchmark::RegisterBenchmark("peak/sse2", BenchPeak, 2);
  // Rows the processor cannot run are never registered, here and below, because executing their
  // instructions would stop the program.
  if (DspVariantRunsHere(DSP_VARIANT_AVX2)) benchmark::RegisterBenchmark("peak/avx2", BenchPeak, 4);
  for (const BenchCase& c : kCases) {
    const std::string name = CaseName(c);
    benchmark::RegisterBenchmark(("loop/" + name).c_str(), BenchEngine, c, int32_t{DSP_VARIANT_GENERIC});
    for (int32_t row = 0; row < DSP_VARIANT_COUNT; ++row) {
      if (!DspVariantRunsHere(row)) continue;
      benchmark::RegisterBenchmark((std::string("block/") + DspVariantName(row) + "/" + name).c_str(), BenchBlock, c,
                                   row);
    }
    const int32_t chosen = DspVariantIndex();
    benchmark::RegisterBenchmark((std::string("engine/") + DspVariantName(chosen) + "/" + name).c_str(), BenchEngine, c,
                                 chosen);
  }
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The reporter's maps fill while the benchmarks run, so the summary has to come after them.
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
