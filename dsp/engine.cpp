// The up-sampling stream engine: buffers made at start, zero insertion and filtering per block
// (or the block filter, bit for bit the same, on the vector rows), release at stop. Knows nothing of the host; every length product is formed in 64 bits and
// checked against what is held before anything is read or written.
#include <cstring>

#include "dsp/engine.h"
#include "dsp/fp_rules.h"

namespace {

// Element counts from 2^29 on cannot be allocated (their byte size does not fit in 32 bits).
constexpr int64_t kMaxValues = int64_t{1} << 29;

// 0.24999999, just below 0.5 / 2.
constexpr uint64_t kCutoffForTwoBits = 0x3FCFFFFFEA86711Eull;

}  // namespace

double UpsampleCutoff(int32_t upFactor) {
  if (upFactor == 2) {
    double cutoff;
    std::memcpy(&cutoff, &kCutoffForTwoBits, sizeof cutoff);
    return cutoff;
  }
  // No division by zero: a factor of 0 or less gets a cutoff the design refuses.
  if (upFactor <= 0) return 0.0;
  return 0.5 / upFactor;
}

void EngineStart(UpsampleEngine* engine, int32_t upFactor, int32_t tapCount, int32_t inputLength) {
  if (engine == nullptr) return;
  EngineStop(engine);

  // A stream that cannot have what it needs holds nothing at all: every block is then skipped
  // (never filtered by taps that were not designed) until a later Start succeeds.
  engine->taps = AllocValues(tapCount);
  if (engine->taps == nullptr) return;
  for (int32_t i = 0; i < tapCount; ++i) engine->taps[i] = 0.0;
  // A refused design (tap count below 5, factor 1 or less) leaves the zero taps in place; with the
  // taps held, a null-pointer refusal can only mean that the design's scratch could not be had.
  if (DesignLowpass(UpsampleCutoff(upFactor), engine->taps, tapCount, 2, 0) == DSP_NULL_POINTER) {
    EngineStop(engine);
    return;
  }

  if (inputLength <= 0 || upFactor <= 0) return;
  const int64_t product = static_cast<int64_t>(upFactor) * inputLength;
  if (product >= kMaxValues) return;
  const int32_t capacity = static_cast<int32_t>(product);
  engine->workBuffer = AllocValues(capacity);
  if (engine->workBuffer == nullptr) {
    EngineStop(engine);
    return;
  }
  for (int32_t i = 0; i < capacity; ++i) engine->workBuffer[i] = 0.0;
  engine->workCapacity = capacity;
  CreateFirState(&engine->firState, engine->taps, tapCount, nullptr);
  if (engine->firState == nullptr) {
    EngineStop(engine);
    return;
  }
  // The block filter's scratch only makes the blocks faster: without it the per-sample loop
  // gives the same bits.
  const int32_t scratch = FirUpsampleScratchSize(tapCount, upFactor, inputLength);
  if (scratch < 0 || scratch >= kMaxValues) return;
  engine->blockScratch = AllocValues(scratch);
  if (engine->blockScratch != nullptr) engine->blockScratchCapacity = scratch;
}

bool EngineProcess(UpsampleEngine* engine, const double* in, int32_t n, double* out, int32_t upFactor) {
  if (engine == nullptr || in == nullptr || out == nullptr) return false;
  if (engine->workBuffer == nullptr || engine->firState == nullptr) return false;
  if (n <= 0 || upFactor <= 0) return false;
  const int64_t product = static_cast<int64_t>(upFactor) * n;
  if (product > engine->workCapacity) return false;

  if (DspVariantIndex() > DSP_VARIANT_GENERIC && engine->blockScratch != nullptr &&
      FirUpsampleBlock(engine->firState, in, n, upFactor, out, engine->blockScratch,
                       engine->blockScratchCapacity) == DSP_OK) {
    return true;
  }

  const int32_t total = static_cast<int32_t>(product);
  int32_t produced = 0;
  const int32_t phase = 0;
  InsertZeros(in, n, engine->workBuffer, &produced, upFactor, &phase);

  const double gain = static_cast<double>(upFactor);
  double y = 0.0;
  for (int32_t i = 0; i < total; ++i) {
    FirOneSample(engine->workBuffer[i], &y, engine->firState);
    out[i] = gain * y;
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
  AlignedFree(engine->blockScratch);
  engine->blockScratch = nullptr;
  engine->blockScratchCapacity = 0;
}
