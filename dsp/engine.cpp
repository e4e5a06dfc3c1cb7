// The up-sampling stream engine: buffers and the kernel state made at Start, one block per call
// through the held kernel state (the per-sample loop when that state could not be made), release
// at Stop. Knows nothing of the host; every length product is formed in 64 bits and checked
// against what is held before anything is read or written.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dsp/dsp_internal.h"
#include "dsp/engine.h"
#include "dsp/fastconv.h"
#include "dsp/fp_rules.h"

namespace {

// The cutoff for an up factor of 2: just below 0.5 / 2, and exactly this double.
constexpr double kCutoffForTwo = 0.24999999;
static_assert(__builtin_bit_cast(uint64_t, kCutoffForTwo) == 0x3FCFFFFFEA86711Eull,
              "the cutoff for an up factor of 2 is the double 0x3FCFFFFFEA86711E");

// Makes the kernel state: the phase taps and a zero history line with keep past inputs and room
// for at least inputLength new ones. The room is at least keep as well, so that moving the kept
// inputs back to the line's start happens at most once per keep inputs.
bool MakeKernelState(UpsampleEngine* engine, int32_t kernelTaps, int32_t keep, int32_t inputLength) {
  const int64_t tapsArea = (int64_t{kernelTaps} + 7) / 8 * 8;  // the line starts on a 64-byte boundary
  const int64_t room = inputLength > keep ? inputLength : keep;
  const int64_t total = tapsArea + keep + room;
  if (total >= kMaxValues) return false;
  double* block = AllocValues(static_cast<int32_t>(total));
  if (block == nullptr) return false;
  std::memset(block, 0, sizeof(double) * static_cast<size_t>(total));  // all-zero bits are +0.0
  // The kernel runs the first kernelTaps taps: all of them, or the fast path's head.
  ArrangeTapsByPhase(engine->taps, 1, kernelTaps, engine->factor, block);
  engine->blockScratch = block;
  engine->blockScratchCapacity = static_cast<int32_t>(total);
  engine->kernelTaps = kernelTaps;
  engine->lineOffset = static_cast<int32_t>(tapsArea);
  engine->lineLength = static_cast<int32_t>(keep + room);
  engine->keep = keep;
  engine->linePos = keep;
  return true;
}

}  // namespace

double UpsampleCutoff(int32_t upFactor) {
  if (upFactor == 2) return kCutoffForTwo;
  // No division by zero: a factor of 0 or less gets a cutoff the design refuses.
  if (upFactor <= 0) return 0.0;
  return 0.5 / upFactor;
}

int32_t EngineFastCrossover(int32_t upFactor) {
  if (upFactor < 2) return INT32_MAX;
  // Measured in bench/ (tarvex-rows, host blocks 64 and 512): with an even up factor the fast
  // path (a 32-tap head and 32-sample partitions) costs 8 % less than the direct form at 128 taps
  // per sub-filter at L = 2 and a quarter less at L = 16, a third less at 192; at 112 it costs
  // more at L = 2. With an odd factor the last sub-filter has no partner and fills a transform
  // alone, so the fast path's cost per sub-filter is (L + 1) / L times as high: the crossover moves
  // up by that ratio (171 taps at L = 3).
  constexpr int64_t kEvenCrossover = 128;
  if (upFactor % 2 == 0) return static_cast<int32_t>(kEvenCrossover);
  return static_cast<int32_t>((kEvenCrossover * (upFactor + 1) + upFactor - 1) / upFactor);
}

bool EngineUsesFastPath(int32_t upFactor, int32_t tapCount) {
  if (upFactor < 2 || tapCount < 2) return false;
  return PhaseTapCount(tapCount, upFactor, 0) >= EngineFastCrossover(upFactor) &&
         FastConvPlanFor(upFactor, tapCount).levels > 0;
}

void EngineStart(UpsampleEngine* engine, int32_t upFactor, int32_t tapCount, int32_t inputLength, int32_t choice) {
  if (engine == nullptr) return;
  EngineStop(engine);

  // A stream that cannot have what it needs holds nothing at all: every block is then skipped
  // (never filtered by taps that were not designed) until a later Start succeeds.
  engine->taps = AllocValues(tapCount);
  if (engine->taps == nullptr) return;
  std::memset(engine->taps, 0, sizeof(double) * static_cast<size_t>(tapCount));
  // A refused design (tap count below 5, factor 1 or less) leaves the zero taps in place; with the
  // taps held, a null-pointer refusal can only mean that the design's scratch could not be had.
  if (DesignLowpass(UpsampleCutoff(upFactor), engine->taps, tapCount, DSP_WINDOW_HAMMING, DSP_NOT_NORMALISED) ==
      DSP_NULL_POINTER) {
    EngineStop(engine);
    return;
  }

  if (inputLength <= 0 || upFactor <= 0) return;
  const int64_t product = static_cast<int64_t>(upFactor) * inputLength;
  if (product >= kMaxValues) return;
  const int32_t capacity = static_cast<int32_t>(std::min(product, int64_t{kEngineMaxWorkFactor} * inputLength));
  engine->workBuffer = AllocValues(capacity);
  if (engine->workBuffer == nullptr) {
    EngineStop(engine);
    return;
  }
  std::memset(engine->workBuffer, 0, sizeof(double) * static_cast<size_t>(capacity));
  engine->workCapacity = capacity;
  engine->placeLimit = static_cast<int32_t>(product);
  CreateFirState(&engine->firState, engine->taps, tapCount, nullptr);
  if (engine->firState == nullptr) {
    EngineStop(engine);
    return;
  }
  engine->factor = upFactor;
  engine->path = ENGINE_PATH_LOOP;

  // The kernel reads the taps without checking them again: a tap that is not finite would make
  // the left-out stuffed zeros count, so such a filter stays on the per-sample loop.
  for (int32_t i = 0; i < tapCount; ++i) {
    if (!IsFinite(engine->taps[i])) return;
  }
  const FastConvPlan plan = choice == ENGINE_DIRECT || !EngineUsesFastPath(upFactor, tapCount)
                                ? FastConvPlan()
                                : FastConvPlanFor(upFactor, tapCount);
  if (plan.levels > 0) {
    // The fast path or nothing: the per-sample loop would give other bits than these settings
    // give everywhere else, so a start that cannot make the partitions holds nothing and every
    // block is skipped.
    const int32_t head = upFactor * plan.block[0];  // below tapCount: the plan has levels
    const int32_t keep = FastConvKeep(plan);
    engine->fast = CreateFastConv(engine->taps, tapCount, upFactor, plan);
    if (engine->fast == nullptr || !MakeKernelState(engine, head, keep, inputLength)) {
      EngineStop(engine);
      return;
    }
    engine->path = ENGINE_PATH_FAST;
    return;
  }
  // Every row's kernel gives the per-sample filter's bits, row 0's included. Without the kernel
  // state the per-sample loop gives the same bits.
  if (MakeKernelState(engine, tapCount, (tapCount - 1) / upFactor, inputLength)) engine->path = ENGINE_PATH_DIRECT;
}

bool EngineProcess(UpsampleEngine* engine, const double* in, int32_t n, double* out, int32_t upFactor) {
  if (engine == nullptr || in == nullptr || out == nullptr) return false;
  if (engine->path == ENGINE_PATH_NONE) return false;
  if (n <= 0 || upFactor <= 0 || upFactor != engine->factor) return false;
  const int64_t product = static_cast<int64_t>(upFactor) * n;
  if (product > engine->placeLimit) return false;

  if (engine->path != ENGINE_PATH_LOOP) {
    double* line = engine->blockScratch + engine->lineOffset;
    if (engine->linePos + n > engine->lineLength) {
      // The kept inputs back to the line's start; the room behind them holds any block Start allowed.
      std::memmove(line, line + engine->linePos - engine->keep, sizeof(double) * static_cast<size_t>(engine->keep));
      engine->linePos = engine->keep;
    }
    std::memcpy(line + engine->linePos, in, sizeof(double) * static_cast<size_t>(n));
    const int32_t maxBack = (engine->kernelTaps - 1) / upFactor;
    const FirBlockJob job = {
        engine->blockScratch, line + engine->linePos - maxBack, out, engine->kernelTaps, upFactor, maxBack, n};
    RunFirBlockKernel(job);
    if (engine->path == ENGINE_PATH_FAST) FastConvAdd(engine->fast, line + engine->linePos, engine->streamPos, n, out);
    engine->linePos += n;
    engine->streamPos += n;
    return true;
  }

  const double gain = static_cast<double>(upFactor);
  double y = 0.0;
  engine->streamPos += n;
  // As many input samples as the work buffer has places for go through InsertZeros at a time:
  // the whole block, unless the up factor is beyond the settings' range. The filter sees the
  // same places in the same order either way.
  const int32_t piece = engine->workCapacity / upFactor;
  if (piece == 0) {
    // Not even one input sample's places fit: its zeros go straight into the filter.
    for (int32_t k = 0; k < n; ++k) {
      for (int32_t j = 0; j < upFactor; ++j) {
        FirOneSample(j == 0 ? in[k] : 0.0, &y, engine->firState);
        *out++ = gain * y;
      }
    }
    return true;
  }
  const int32_t phase = 0;
  for (int32_t k = 0; k < n; k += piece) {
    const int32_t m = std::min(piece, n - k);
    int32_t produced = 0;
    InsertZeros(in + k, m, engine->workBuffer, &produced, upFactor, &phase);
    for (int32_t i = 0; i < m * upFactor; ++i) {
      FirOneSample(engine->workBuffer[i], &y, engine->firState);
      *out++ = gain * y;
    }
  }
  return true;
}

void EngineStop(UpsampleEngine* engine) {
  if (engine == nullptr) return;
  if (engine->firState != nullptr) FreeFirState(engine->firState);
  engine->firState = nullptr;
  AlignedFree(engine->workBuffer);
  engine->workBuffer = nullptr;
  AlignedFree(engine->taps);
  engine->taps = nullptr;
  engine->workCapacity = 0;
  engine->placeLimit = 0;
  AlignedFree(engine->blockScratch);
  engine->blockScratch = nullptr;
  engine->blockScratchCapacity = 0;
  FreeFastConv(engine->fast);
  engine->fast = nullptr;
  engine->path = ENGINE_PATH_NONE;
  engine->factor = 0;
  engine->kernelTaps = 0;
  engine->lineOffset = 0;
  engine->lineLength = 0;
  engine->keep = 0;
  engine->linePos = 0;
  engine->streamPos = 0;
}
