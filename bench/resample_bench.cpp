// tarvex-bench-resample: the converter's design time and its speed on one core, for the minutes of
// stereo the runner converts: by default 600 s of stereo 44.1 -> 48 kHz at every preset, the
// chosen row (or the one given), outputs made in calls of whole multiples of 24 L, as the kernel
// runs fastest; then the other conversions of the quality tests at 60 s each. Input is noise made
// here (the kernel's speed does not depend on what it adds). Never a test: it times, it asserts
// nothing. bench/resample_vs_sox.sh runs it beside sox on the same core.
//
//   tarvex-bench-resample [--seconds S] [--row generic|sse2|avx2] [--only-main]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dsp/dsp.h"
#include "dsp/dsp_internal.h"
#include "dsp/resample.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Timing {
  double design = 0.0;  // s
  double run = 0.0;     // s, every channel
  int64_t outputs = 0;  // per channel
  int32_t taps = 0;     // per output (one stage) or of the steep filter at R (two)
  int32_t stages = 1;
  int32_t up = 1;
};

// Converts every channel of x (frames each) in calls of a multiple of 24 L outputs; checks that
// the outputs are finite so that no part of the work can be left out by the compiler.
Timing Convert(int32_t inRate, int32_t outRate, int32_t quality, const std::vector<std::vector<double>>& x) {
  Timing timing;
  const auto d0 = Clock::now();
  ResamplePlan* plan = nullptr;
  if (CreateResamplePlan(&plan, inRate, outRate, quality) != DSP_OK) {
    std::fprintf(stderr, "no plan for %d -> %d\n", inRate, outRate);
    std::exit(1);
  }
  timing.design = Seconds(d0, Clock::now());
  timing.taps = plan->stages == 2 ? plan->preTapCount : plan->tapCount;
  timing.stages = plan->stages;
  timing.up = plan->up;
  const int64_t frames = static_cast<int64_t>(x[0].size());
  ResampleOutputLength(plan, frames, &timing.outputs);
  const int64_t lanes = int64_t{24} * plan->up;
  const int32_t chunk = static_cast<int32_t>(lanes * ((65536 + lanes - 1) / lanes));
  std::vector<double> out(static_cast<size_t>(chunk));
  std::vector<double> work(static_cast<size_t>(ResampleWorkSize(plan, chunk)));
  double check = 0.0;
  const auto r0 = Clock::now();
  for (const std::vector<double>& channel : x) {
    for (int64_t at = 0; at < timing.outputs; at += chunk) {
      const int32_t n = static_cast<int32_t>(timing.outputs - at < chunk ? timing.outputs - at : chunk);
      if (ResampleRun(plan, channel.data(), 0, frames, frames, at, n, out.data(), work.data(),
                      static_cast<int64_t>(work.size())) != DSP_OK) {
        std::exit(1);
      }
      check += out[0] + out[static_cast<size_t>(n) - 1];
    }
  }
  timing.run = Seconds(r0, Clock::now());
  if (!(check - check == 0.0)) std::fprintf(stderr, "outputs not finite\n");
  FreeResamplePlan(plan);
  return timing;
}

std::vector<std::vector<double>> Noise(int64_t frames, int channels) {
  std::vector<std::vector<double>> x(static_cast<size_t>(channels));
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> dist(-0.5, 0.5);
  for (auto& channel : x) {
    channel.resize(static_cast<size_t>(frames));
    for (double& v : channel) v = dist(rng);
  }
  return x;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 600.0;
  bool onlyMain = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--row") == 0 && i + 1 < argc) {
      const char* name = argv[++i];
      bool found = false;
      for (int32_t row = 0; row < DSP_VARIANT_COUNT; ++row) {
        if (std::strcmp(DspVariantName(row), name) == 0) found = DspForceVariant(row);
      }
      if (!found) {
        std::fprintf(stderr, "row %s does not run here\n", name);
        return 2;
      }
    } else if (std::strcmp(argv[i], "--only-main") == 0) {
      onlyMain = true;
    } else {
      std::fprintf(stderr, "usage: tarvex-bench-resample [--seconds S] [--row generic|sse2|avx2] [--only-main]\n");
      return 2;
    }
  }
  std::printf("row %s, %zu-bit build\n", DspVariantName(DspVariantIndex()), sizeof(void*) * 8);
  {
    const auto x = Noise(static_cast<int64_t>(seconds * 44100.0), 2);
    std::printf("%.0f s of stereo 44100 -> 48000 Hz\n", seconds);
    std::printf("%-7s %6s %5s %10s %10s %12s\n", "preset", "stages", "taps", "design ms", "run s", "ns/output");
    for (int32_t q = 0; q < DSP_RESAMPLE_QUALITY_COUNT; ++q) {
      const Timing t = Convert(44100, 48000, q, x);
      std::printf("%-7s %6d %5d %10.2f %10.3f %12.2f\n", kDspResampleQualityNames[q], t.stages, t.taps,
                  t.design * 1e3, t.run,
                  t.run * 1e9 / static_cast<double>(2 * t.outputs));
    }
  }
  if (onlyMain) return 0;
  struct Pair {
    int32_t in, out;
  };
  const Pair pairs[] = {{48000, 96000}, {44100, 88200}, {48000, 192000}, {44100, 96000},
                        {96000, 48000}, {48000, 44100}, {44099, 48000}};
  std::printf("\n60 s of stereo, ns per output (design ms)\n%-16s", "conversion");
  for (int32_t q = 0; q < DSP_RESAMPLE_QUALITY_COUNT; ++q) std::printf(" %20s", kDspResampleQualityNames[q]);
  std::printf("\n");
  for (const Pair& p : pairs) {
    const auto x = Noise(int64_t{60} * p.in, 2);
    std::printf("%7d -> %-6d", p.in, p.out);
    for (int32_t q = 0; q < DSP_RESAMPLE_QUALITY_COUNT; ++q) {
      const Timing t = Convert(p.in, p.out, q, x);
      std::printf(" %9.2f (%8.1f)", t.run * 1e9 / static_cast<double>(2 * t.outputs), t.design * 1e3);
    }
    std::printf("\n");
  }
  return 0;
}
