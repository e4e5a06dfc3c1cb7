// tarvex-rows: the engine's paths side by side in one run, as ratios. For each case L:N at host
// blocks 64 and 512 (ns per output sample, the median of several timed passes):
//   auto    the engine as it starts by default (the fast-convolution path from the crossover on);
//   direct  the engine with ENGINE_DIRECT (the direct form over the held history);
//   before  the block filter as the engine called it before it held its kernel state
//           (FirUpsampleBlock: every call checks the taps, rebuilds the phase taps and the
//           history, and writes the delay line back);
//   kernel  the bare direct kernel of the row in use on the same work, nothing around it;
//   soxr    libsoxr at its highest quality (32-bit recipe, double precision), when it is built in;
//   zita    zita-convolver, when it is built in: one input and L outputs of M = ceil(N / L) taps
//           (the sub-filters times L, the same polyphase work), quantum and smallest partition
//           the host block, processed synchronously so that every block is complete when its
//           call returns. It computes in float32 (FFTW's float transforms), the engine in double.
// Then per-call times (median, 99th percentile, maximum, microseconds) of auto and before at
// blocks 64, 512 and 4096, the time of Start and the memory held per effect at 16384 taps, and
// the targets judged on this run. Performance is measured here, never asserted in tests.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(TARVEX_WITH_SOXR)
#include <soxr.h>
#endif
#if defined(TARVEX_WITH_ZITA)
#include <sched.h>
#include <zita-convolver.h>

#include <cmath>
#endif

#include "dsp/dsp.h"
#include "dsp/dsp_internal.h"
#include "dsp/engine.h"

namespace {

using Clock = std::chrono::steady_clock;

double NsSince(Clock::time_point t) { return std::chrono::duration<double, std::nano>(Clock::now() - t).count(); }

struct Case {
  int32_t factor, taps;
};
const Case kCases[] = {{2, 16384}, {4, 16384}, {200, 16384}, {2, 4096}, {8, 1024},  {2, 256},
                       {8, 256},   {2, 16},    {2, 1024},    {4, 1024}, {16, 4096}, {8, 2048}};

std::vector<double> Signal(int32_t n) {
  std::vector<double> x(static_cast<size_t>(n));
  uint64_t s = 0x243F6A8885A308D3ull;
  for (double& v : x) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    v = static_cast<double>(static_cast<int64_t>(s >> 11) - (int64_t{1} << 52)) * 0x1p-52;
  }
  return x;
}

// One way of up-sampling blocks of a fixed length; Call does one block.
class Path {
 public:
  virtual ~Path() = default;
  virtual bool Call() = 0;
};

class EngineRun : public Path {
 public:
  EngineRun(Case c, int32_t block, int32_t choice) : c_(c), block_(block), x_(Signal(block)), y_(block * c.factor) {
    EngineStart(&engine_, c.factor, c.taps, block, choice);
  }
  ~EngineRun() override { EngineStop(&engine_); }
  bool Call() override { return EngineProcess(&engine_, x_.data(), block_, y_.data(), c_.factor); }
  const UpsampleEngine& engine() const { return engine_; }

 private:
  Case c_;
  int32_t block_;
  std::vector<double> x_, y_;
  UpsampleEngine engine_;
};

class BeforeRun : public Path {
 public:
  BeforeRun(Case c, int32_t block) : c_(c), block_(block), x_(Signal(block)), y_(block * c.factor) {
    std::vector<double> h(static_cast<size_t>(c.taps));
    DesignLowpass(UpsampleCutoff(c.factor), h.data(), c.taps, 2, 0);
    CreateFirState(&fir_, h.data(), c.taps, nullptr);
    scratchLen_ = FirUpsampleScratchSize(c.taps, c.factor, block);
    scratch_ = AllocValues(scratchLen_);
  }
  ~BeforeRun() override {
    AlignedFree(scratch_);
    FreeFirState(fir_);
  }
  bool Call() override {
    return FirUpsampleBlock(fir_, x_.data(), block_, c_.factor, y_.data(), scratch_, scratchLen_) == DSP_OK;
  }

 private:
  Case c_;
  int32_t block_;
  std::vector<double> x_, y_;
  FirState* fir_ = nullptr;
  double* scratch_ = nullptr;
  int32_t scratchLen_ = 0;
};

class KernelRun : public Path {
 public:
  KernelRun(Case c, int32_t block) : y_(block * c.factor) {
    std::vector<double> h(static_cast<size_t>(c.taps));
    DesignLowpass(UpsampleCutoff(c.factor), h.data(), c.taps, 2, 0);
    for (int32_t r = 0; r < c.factor && r < c.taps; ++r) {
      const int32_t count = (c.taps - 1 - r) / c.factor + 1;
      for (int32_t t = 0; t < count; ++t) phase_.push_back(h[static_cast<size_t>(r + (count - 1 - t) * c.factor)]);
    }
    const int32_t maxBack = (c.taps - 1) / c.factor;
    history_ = Signal(maxBack + block);
    job_ = {phase_.data(), history_.data(), y_.data(), c.taps, c.factor, maxBack, block};
  }
  bool Call() override {
    RunFirBlockKernel(job_);
    return true;
  }

 private:
  std::vector<double> phase_, history_, y_;
  FirBlockJob job_{};
};

#if defined(TARVEX_WITH_SOXR)
class SoxrRun : public Path {
 public:
  SoxrRun(Case c, int32_t block) : block_(block), x_(Signal(block)), y_(4 * block * c.factor + 4096) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_32_BITQ, SOXR_DOUBLE_PRECISION);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(48000.0, 48000.0 * c.factor, 1, &error, &io, &quality, &runtime);
    if (error != nullptr && soxr_ != nullptr) {
      soxr_delete(soxr_);
      soxr_ = nullptr;
    }
  }
  ~SoxrRun() override {
    if (soxr_ != nullptr) soxr_delete(soxr_);
  }
  bool Call() override {
    if (soxr_ == nullptr) return false;
    size_t used = 0;
    while (used < static_cast<size_t>(block_)) {
      size_t idone = 0, odone = 0;
      if (soxr_process(soxr_, x_.data() + used, block_ - used, &idone, y_.data(), y_.size(), &odone) != nullptr) {
        return false;
      }
      if (idone == 0 && odone == 0) return false;
      used += idone;
    }
    return true;
  }

 private:
  int32_t block_;
  std::vector<double> x_, y_;
  soxr_t soxr_ = nullptr;
};
#endif

#if defined(TARVEX_WITH_ZITA)
class ZitaRun : public Path {
 public:
  ZitaRun(Case c, int32_t block) : c_(c), block_(block), x_(Signal(block)), y_(static_cast<size_t>(block) * c.factor) {
    const int32_t longest = (c.taps + c.factor - 1) / c.factor;  // M
    if (c.factor > Convproc::MAXOUT || block < Convproc::MINPART || block > Convproc::MAXQUANT) return;
    if (conv_.configure(1, c.factor, longest, block, block, Convproc::MAXPART, 0.0f) != 0) return;
    std::vector<double> h(static_cast<size_t>(c.taps));
    DesignLowpass(UpsampleCutoff(c.factor), h.data(), c.taps, 2, 0);
    sub_.assign(static_cast<size_t>(c.factor), std::vector<float>(static_cast<size_t>(longest), 0.0f));
    for (int32_t r = 0; r < c.factor; ++r) {
      for (int32_t j = 0; r + int64_t{j} * c.factor < c.taps; ++j) {
        sub_[r][j] = static_cast<float>(c.factor * h[static_cast<size_t>(r + j * c.factor)]);
      }
      if (conv_.impdata_create(0, r, 1, sub_[r].data(), 0, longest) != 0) return;
    }
    if (conv_.start_process(0, SCHED_OTHER) != 0) return;
    ready_ = ImpulseGivesTheSubFilters(longest);
  }
  ~ZitaRun() override {
    if (conv_.state() == Convproc::ST_PROC) conv_.stop_process();
    while (!conv_.check_stop()) sched_yield();
    conv_.cleanup();
  }
  bool ready() const { return ready_; }
  bool Call() override {
    if (!ready_) return false;
    Block(x_.data());
    return true;
  }

 private:
  // One block in, one block out: the input converted to float, the L outputs interleaved back into
  // place k L + r as doubles.
  void Block(const double* in) {
    float* to = conv_.inpdata(0);
    for (int32_t k = 0; k < block_; ++k) to[k] = static_cast<float>(in[k]);
    conv_.process(true);
    for (int32_t r = 0; r < c_.factor; ++r) {
      const float* from = conv_.outdata(r);
      double* o = y_.data() + r;
      for (int32_t k = 0; k < block_; ++k) o[static_cast<size_t>(k) * c_.factor] = from[k];
    }
  }
  // An impulse, then silence: output k L + r must be the sub-filter's tap g_r[k] (times L), within
  // float32 transform rounding, from the first block on (no latency). The state is left as the
  // impulse's tail; the timing that follows does not depend on the values.
  bool ImpulseGivesTheSubFilters(int32_t longest) {
    std::vector<double> impulse(static_cast<size_t>(block_), 0.0);
    float peak = 0.0f;
    for (const std::vector<float>& g : sub_) {
      for (float v : g) peak = std::fmax(peak, std::fabs(v));
    }
    for (int32_t at = 0; at < longest + block_; at += block_) {
      impulse[0] = at == 0 ? 1.0 : 0.0;
      Block(impulse.data());
      for (int32_t k = 0; k < block_; ++k) {
        for (int32_t r = 0; r < c_.factor; ++r) {
          const float want = at + k < longest ? sub_[r][at + k] : 0.0f;
          if (std::fabs(y_[static_cast<size_t>(k) * c_.factor + r] - want) > 1e-5 * peak) return false;
        }
      }
    }
    return true;
  }

  Case c_;
  int32_t block_;
  std::vector<double> x_, y_;
  std::vector<std::vector<float>> sub_;
  Convproc conv_;
  bool ready_ = false;
};
#endif

// ns per output: passes of about passNs each, after a warm-up of the same length; the median.
double NsPerOutput(Path& path, int64_t outputsPerCall, double passNs = 4e7, int passes = 5) {
  int64_t calls = 1;
  {
    const Clock::time_point t = Clock::now();
    if (!path.Call()) return -1.0;
    const double one = NsSince(t);
    calls = std::max<int64_t>(1, static_cast<int64_t>(passNs / std::max(one, 1.0)));
  }
  for (int64_t i = 0; i < calls; ++i) path.Call();
  std::vector<double> results;
  for (int p = 0; p < passes; ++p) {
    const Clock::time_point t = Clock::now();
    for (int64_t i = 0; i < calls; ++i) path.Call();
    results.push_back(NsSince(t) / static_cast<double>(calls * outputsPerCall));
  }
  std::sort(results.begin(), results.end());
  return results[results.size() / 2];
}

struct CallTimes {
  double p50 = -1, p99 = -1, max = -1;  // microseconds
};

// Every call timed on its own, over at least 200 calls and about 0.3 s.
CallTimes PerCall(Path& path) {
  const Clock::time_point t0 = Clock::now();
  if (!path.Call()) return {};
  const double one = NsSince(t0);
  const int64_t calls =
      std::max<int64_t>(200, std::min<int64_t>(20000, static_cast<int64_t>(3e8 / std::max(one, 1.0))));
  for (int64_t i = 0; i < std::min<int64_t>(calls / 4, 2000); ++i) path.Call();
  std::vector<double> times(static_cast<size_t>(calls));
  for (double& v : times) {
    const Clock::time_point t = Clock::now();
    path.Call();
    v = NsSince(t) / 1000.0;
  }
  std::sort(times.begin(), times.end());
  CallTimes r;
  r.p50 = times[times.size() / 2];
  r.p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  r.max = times.back();
  return r;
}

size_t g_bytes = 0;
void* CountingAlloc(size_t size) {
  g_bytes += size;
  return std::malloc(size);
}

const char* PathName(const UpsampleEngine& e) {
  return e.path == ENGINE_PATH_FAST ? "fast" : e.path == ENGINE_PATH_DIRECT ? "direct" : "other";
}

std::string Label(Case c) { return std::to_string(c.factor) + ":" + std::to_string(c.taps); }

const char* Verdict(bool met) { return met ? "met" : "NOT met"; }

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const double passNs = quick ? 1e7 : 4e7;
  std::printf("tarvex-rows: implementation row %s; ns per output sample (median of 5 passes)\n",
              DspVariantName(DspVariantIndex()));
#if defined(TARVEX_WITH_SOXR)
  std::printf("peer: libsoxr %s, 32-bit recipe, double precision\n", soxr_version());
#else
  std::printf("peer: libsoxr not built in\n");
#endif
#if defined(TARVEX_WITH_ZITA)
  std::printf("peer: zita-convolver %d.%d, float32, quantum and smallest partition = the host block, synchronous\n",
              zita_convolver_major_version(), zita_convolver_minor_version());
#else
  std::printf("peer: zita-convolver not built in\n");
#endif
  struct Row {
    Case c;
    int32_t block;
    const char* path;
    double autoNs, directNs, beforeNs, kernelNs, soxrNs, zitaNs;
  };
  std::vector<Row> rows;
  {
    // Half a second of the first case before anything is timed: the first measurement of the
    // process otherwise pays for the processor's clock ramping up and the first touch of the
    // heap (2:16384 at block 64 read 31 to 51 ns from run to run without it).
    EngineRun p(kCases[0], 64, ENGINE_AUTO);
    const Clock::time_point t = Clock::now();
    while (NsSince(t) < 5e8) p.Call();
  }
  std::printf("\n%-10s %5s %6s %9s %9s %9s %9s %9s %9s %9s %9s %9s %9s\n", "L:N", "block", "path", "auto", "direct",
              "before", "kernel", "soxr", "zita", "bef/auto", "auto/kern", "auto/soxr", "auto/zita");
  for (const Case& c : kCases) {
    for (int32_t block : {64, 512}) {
      Row r{c, block, "", -1, -1, -1, -1, -1, -1};
      const int64_t outs = int64_t{block} * c.factor;
      {
        EngineRun p(c, block, ENGINE_AUTO);
        r.path = PathName(p.engine());
        r.autoNs = NsPerOutput(p, outs, passNs);
      }
      {
        EngineRun p(c, block, ENGINE_DIRECT);
        r.directNs = NsPerOutput(p, outs, passNs);
      }
      {
        BeforeRun p(c, block);
        r.beforeNs = NsPerOutput(p, outs, passNs);
      }
      {
        KernelRun p(c, block);
        r.kernelNs = NsPerOutput(p, outs, passNs);
      }
#if defined(TARVEX_WITH_SOXR)
      {
        SoxrRun p(c, block);
        r.soxrNs = NsPerOutput(p, outs, passNs);
      }
#endif
#if defined(TARVEX_WITH_ZITA)
      {
        ZitaRun p(c, block);
        if (p.ready()) {
          r.zitaNs = NsPerOutput(p, outs, passNs);
        } else if (c.factor <= Convproc::MAXOUT) {
          std::printf("zita-convolver at %s, block %d: its impulse response is not the sub-filters\n", Label(c).c_str(),
                      block);
        }
      }
#endif
      std::printf("%-10s %5d %6s %9.3f %9.3f %9.3f %9.3f %9.3f %9.3f %8.2fx %8.2fx %8.2fx %8.2fx\n", Label(c).c_str(),
                  block, r.path, r.autoNs, r.directNs, r.beforeNs, r.kernelNs, r.soxrNs, r.zitaNs,
                  r.beforeNs / r.autoNs, r.autoNs / r.kernelNs, r.soxrNs > 0 ? r.autoNs / r.soxrNs : -1.0,
                  r.zitaNs > 0 ? r.autoNs / r.zitaNs : -1.0);
      std::fflush(stdout);
      rows.push_back(r);
    }
  }

  std::printf("\nper call, microseconds: p50 / p99 / max\n%-10s %5s %30s %30s\n", "L:N", "block", "auto", "before");
  bool noSlowerCall = true;
  for (const Case& c : kCases) {
    for (int32_t block : {64, 512, 4096}) {
      CallTimes a, b;
      {
        EngineRun p(c, block, ENGINE_AUTO);
        a = PerCall(p);
      }
      {
        BeforeRun p(c, block);
        b = PerCall(p);
      }
      // A call of the new engine slower than the old engine's calls of the same settings would
      // miss a deadline the old one kept. Judged on the 99th percentile: the maximum of either
      // is the machine's (preemption, other programs), not the code's.
      const bool ok = a.p99 <= 1.15 * b.p99;
      noSlowerCall = noSlowerCall && ok;
      std::printf("%-10s %5d %9.2f %9.2f %10.2f %9.2f %9.2f %10.2f %s\n", Label(c).c_str(), block, a.p50, a.p99, a.max,
                  b.p50, b.p99, b.max, ok ? "" : "  <- auto's p99 above before's");
      std::fflush(stdout);
    }
  }

  std::printf("\nStart at 16384 taps (host block 512): time (median of 5) and memory held per effect\n");
  double slowestStart = 0.0;
  size_t largestBytes = 0;
  for (int32_t factor : {2, 3, 4, 8, 16, 31, 64, 200}) {
    std::vector<double> t;
    size_t bytes = 0;
    const char* path = "";
    for (int i = 0; i < 5; ++i) {
      UpsampleEngine e;
      const DspHeapAlloc saved = g_dspHeapAlloc;
      g_dspHeapAlloc = &CountingAlloc;
      g_bytes = 0;
      const Clock::time_point t0 = Clock::now();
      EngineStart(&e, factor, 16384, 512);
      t.push_back(NsSince(t0) / 1e6);
      g_dspHeapAlloc = saved;
      bytes = g_bytes - (8 * 16384 + 68);  // less the design's scratch, released within Start
      path = PathName(e);
      EngineStop(&e);
    }
    std::sort(t.begin(), t.end());
    slowestStart = std::max(slowestStart, t[2]);
    largestBytes = std::max(largestBytes, bytes);
    std::printf("  %3d:16384 %-6s Start %6.2f ms, %8.3f MB\n", factor, path, t[2],
                static_cast<double>(bytes) / (1 << 20));
  }

  auto find = [&](int32_t factor, int32_t taps, int32_t block) -> const Row* {
    for (const Row& r : rows) {
      if (r.c.factor == factor && r.c.taps == taps && r.block == block) return &r;
    }
    return nullptr;
  };
  std::printf("\nTargets (host block 512 unless said):\n");
  const struct {
    int32_t factor, taps;
    double least;
  } speedups[] = {{2, 16384, 20}, {4, 16384, 15}, {2, 4096, 5}};
  for (const auto& s : speedups) {
    const Row* r = find(s.factor, s.taps, 512);
    const double x = r->beforeNs / r->autoNs;
    std::printf("  %s at least %.0fx faster than before: %.1fx, %s\n", Label({s.factor, s.taps}).c_str(), s.least, x,
                Verdict(x >= s.least));
  }
  bool notSlower = true, nearKernel = true, fastSteady = true;
  for (const Row& r : rows) {
    if (r.autoNs > 1.15 * r.beforeNs) notSlower = false;
    if (r.block == 64 && std::strcmp(r.path, "direct") == 0 && r.autoNs > 1.2 * r.kernelNs) nearKernel = false;
    if (r.block == 64 && std::strcmp(r.path, "fast") == 0) {
      const Row* big = find(r.c.factor, r.c.taps, 512);
      if (big != nullptr && r.autoNs > 1.3 * big->autoNs) fastSteady = false;
    }
  }
  bool belowZita = true;
  int32_t zitaCases = 0;
  for (const Row& r : rows) {
    if (std::strcmp(r.path, "fast") != 0 || r.zitaNs <= 0) continue;
    ++zitaCases;
    if (r.autoNs > r.zitaNs) belowZita = false;
  }
  if (zitaCases > 0) {
    std::printf("  fast path at most zita-convolver's cost at every setting it takes (%d, blocks 64 and 512): %s\n",
                zitaCases, Verdict(belowZita));
  }
  std::printf("  nowhere slower than before by more than 15 %%: %s\n", Verdict(notSlower));
  std::printf("  block 64, direct path within 1.2x of the bare kernel: %s\n", Verdict(nearKernel));
  std::printf("  block 64, fast path within 1.3x of its cost at block 512: %s\n", Verdict(fastSteady));
  std::printf("  no call slower than before's (p99 against p99, 15 %% margin) at blocks 64, 512, 4096: %s\n",
              Verdict(noSlowerCall));
  std::printf("  Start at 16384 taps under 20 ms: %.2f ms, %s\n", slowestStart, Verdict(slowestStart < 20.0));
  std::printf("  memory per effect at 16384 taps at most 1.35 MB: %.3f MB, %s\n",
              static_cast<double>(largestBytes) / (1 << 20),
              Verdict(static_cast<double>(largestBytes) <= 1.35 * (1 << 20)));
  const Row* peer = find(4, 16384, 512);
  if (peer != nullptr && peer->soxrNs > 0) {
    std::printf("  4:16384 against libsoxr's highest quality: %.2fx its cost (aim: within 2x)\n",
                peer->autoNs / peer->soxrNs);
  }
  return 0;
}
