// tarvex-bench-math: the cost of the layer's own cosine and sine (correctly rounded, integer
// fixed point) beside the platform library's, and of whole lowpass designs, which make three to
// five such calls. Google Benchmark; nothing here is asserted.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/dsp.h"
#include "dsp/dsp_math.h"

namespace {

// Arguments spread over 0 to 2 pi, where the design and FFT twiddles take theirs.
std::vector<double> Arguments() {
  std::vector<double> x(4096);
  for (size_t i = 0; i < x.size(); ++i) x[i] = 6.283185307179586 * (static_cast<double>(i) + 0.37) / x.size();
  return x;
}

template <double (*F)(double)>
void BenchTrig(benchmark::State& state) {
  const std::vector<double> x = Arguments();
  for (auto _ : state) {
    for (double v : x) benchmark::DoNotOptimize(F(v));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(x.size()));
}

double LibCos(double x) { return std::cos(x); }

void BenchDesign(benchmark::State& state) {
  const int32_t taps = static_cast<int32_t>(state.range(0));
  std::vector<double> h(static_cast<size_t>(taps));
  for (auto _ : state) {
    DesignLowpass(0.24999999, h.data(), taps, 2, 0);
    benchmark::DoNotOptimize(h.data());
  }
}

BENCHMARK(BenchTrig<DspCos>)->Name("DspCos");
BENCHMARK(BenchTrig<DspSin>)->Name("DspSin");
BENCHMARK(BenchTrig<LibCos>)->Name("libm cos");
BENCHMARK(BenchDesign)->Name("DesignLowpass/Hamming")->Arg(16)->Arg(1023)->Arg(16384);

}  // namespace

BENCHMARK_MAIN();
