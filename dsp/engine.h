// The up-sampling stream engine's buffers and arithmetic, apart from the host: the effect reads
// the pin records and the host's answers and hands this engine plain numbers and sample arrays.
#pragma once

#include "dsp/dsp.h"

struct FastConvState;  // dsp/fastconv.h

// Which form of the filter the engine runs. The choice is made at Start from the up factor and
// the tap count alone (EngineUsesFastPath), never from the processor or the host block, so that
// the same settings give the same bits on every machine and for every way the stream is cut.
enum EngineChoice : int32_t {
  ENGINE_AUTO = 0,    // the crossover table: the fast-convolution path where it is faster
  ENGINE_DIRECT = 1,  // the direct form everywhere: the per-sample filter's bits
};

// How the engine serves its blocks, fixed at Start.
enum EnginePath : int32_t {
  ENGINE_PATH_NONE = 0,    // nothing to serve with: every block is refused
  ENGINE_PATH_LOOP = 1,    // InsertZeros and FirOneSample per place (row 0 at Start, or no held kernel state)
  ENGINE_PATH_DIRECT = 2,  // the block kernel over the held history: the per-sample loop's bits
  ENGINE_PATH_FAST = 3,    // direct-form head plus FFT partitions
};

// The work buffer never holds more than this many places per input sample: the largest up factor
// the settings give (the effect asserts that the two agree). A factor beyond it (a damaged saved
// state) is stuffed piece by piece.
constexpr int32_t kEngineMaxWorkFactor = 200;

struct UpsampleEngine {
  double* taps = nullptr;        // tapCount designed taps, held from Start to Stop
  double* workBuffer = nullptr;  // the zero-stuffed input of one block
  FirState* firState = nullptr;  // the filter and its delay line (the per-sample loop's state)
  int32_t workCapacity =
      0;  // values workBuffer holds: upFactor * inputLength, at most kEngineMaxWorkFactor * inputLength
  int32_t placeLimit = 0;  // places a block may fill: upFactor * inputLength at Start
  // The block kernel's state, made at Start and kept until Stop: the taps it reads, rearranged by
  // phase and checked finite once, then the input history in the form the kernel reads it (one
  // line of past inputs, the newest last, followed by room for the blocks to come).
  double* blockScratch = nullptr;
  int32_t blockScratchCapacity = 0;  // values blockScratch holds
  int32_t path = ENGINE_PATH_NONE;
  int32_t factor = 0;             // the up factor at Start; a block with another factor is refused
  int32_t kernelTaps = 0;         // taps the kernel runs: all of them, or the fast path's head
  int32_t lineOffset = 0;         // where the history line starts in blockScratch
  int32_t lineLength = 0;         // values of the line
  int32_t keep = 0;               // past inputs the line must hold before each block
  int32_t linePos = 0;            // where the next input goes in the line
  int64_t streamPos = 0;          // inputs taken since Start
  FastConvState* fast = nullptr;  // the FFT partitions of the fast path
};

// The design cutoff for an up factor: 0.5 / upFactor, or 0.24999999 for exactly 2.
double UpsampleCutoff(int32_t upFactor);

// The crossover: the fewest taps per sub-filter (floor((tapCount - 1) / upFactor) + 1) at which
// ENGINE_AUTO runs the fast path for this up factor; INT32_MAX for a factor below 2.
int32_t EngineFastCrossover(int32_t upFactor);

// Whether ENGINE_AUTO runs the fast-convolution path for these settings (the crossover).
bool EngineUsesFastPath(int32_t upFactor, int32_t tapCount);

// Releases whatever is held and starts anew: taps allocated (zero-filled) and designed with the
// Hamming window, not normalised. With inputLength > 0 the work buffer (upFactor * inputLength
// values, zero-filled; for an up factor beyond kEngineMaxWorkFactor, only that many times inputLength) and the filter
// state are made too, and with them the block kernel's state (and, on the fast path, its partitions); a product that
// does not fit leaves them unmade. Memory that cannot be had for the taps, the design, the work buffer or the filter
// state (or, on the fast path, its partitions and kernel state) leaves the engine holding nothing, so that every block
// is skipped; on the direct form, without the kernel state the engine keeps to the per-sample loop, with the same bits.
// Never fails in a way the caller must handle.
void EngineStart(UpsampleEngine* engine, int32_t upFactor, int32_t tapCount, int32_t inputLength,
                 int32_t choice = ENGINE_AUTO);

// Up-samples n input samples into upFactor * n output samples (output = upFactor * filtered).
// Returns false, touching nothing, when the block cannot be served by what is held: nothing made
// at Start, null arrays, n <= 0, an up factor other than Start's, or upFactor * n beyond the
// places prepared at Start. Allocates nothing; its cost per call does not grow with the tap count
// beyond the arithmetic of the block itself.
bool EngineProcess(UpsampleEngine* engine, const double* in, int32_t n, double* out, int32_t upFactor);

// Releases everything held; a second call releases nothing.
void EngineStop(UpsampleEngine* engine);
