// The run time under the primitives: status names, the 64-byte aligned allocator over the two
// process-wide heap pointers, and the implementation tables behind one variant index. Holds no
// state besides those pointers, the index and what the processor was found to run at load.
#include <cstdlib>
#include <iterator>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define TARVEX_X86 1
#endif

#include "dsp/dsp.h"
#include "dsp/dsp_internal.h"
#include "dsp/half_spectrum.h"
#include "dsp/resample_internal.h"

// Every status has its case: a status left out does not build, with or without -Werror.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
const char* DspStatusName(DspStatus status) {
  switch (status) {
    case DSP_OK: return "DSP_OK";
    case DSP_BAD_SIZE: return "DSP_BAD_SIZE";
    case DSP_NULL_POINTER: return "DSP_NULL_POINTER";
    case DSP_NO_MEMORY: return "DSP_NO_MEMORY";
    case DSP_WRONG_STATE: return "DSP_WRONG_STATE";
    case DSP_BAD_TAP_COUNT: return "DSP_BAD_TAP_COUNT";
    case DSP_BAD_PHASE: return "DSP_BAD_PHASE";
    case DSP_BAD_FACTOR: return "DSP_BAD_FACTOR";
    case DSP_NOT_EXACT: return "DSP_NOT_EXACT";
    case DSP_BAD_RATE: return "DSP_BAD_RATE";
    case DSP_BAD_PRESET: return "DSP_BAD_PRESET";
    case DSP_TOO_LONG: return "DSP_TOO_LONG";
  }
  return "DSP_UNKNOWN";
}
#pragma GCC diagnostic pop

// ---- Aligned memory ------------------------------------------------------------------------

DspHeapAlloc g_dspHeapAlloc = std::malloc;
DspHeapFree g_dspHeapFree = std::free;

namespace {

constexpr size_t kAlignment = 64;
constexpr size_t kPadding = kAlignment + sizeof(void*);  // room to align and to keep the raw address

// The shared path of both allocators: bytes > 0 already checked. A request whose padded size
// does not fit in size_t is refused without asking the heap.
void* AllocBytes(size_t bytes) {
  if (bytes > SIZE_MAX - kPadding) return nullptr;
  void* raw = g_dspHeapAlloc(bytes + kPadding);
  if (raw == nullptr) return nullptr;
  const uintptr_t rawAddress = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t start = (rawAddress + sizeof(void*) + kAlignment - 1) & ~static_cast<uintptr_t>(kAlignment - 1);
  void** below = reinterpret_cast<void**>(start) - 1;
  *below = raw;
  return reinterpret_cast<void*>(start);
}

}  // namespace

void* AlignedAlloc(int32_t size) {
  if (size <= 0) return nullptr;
  return AllocBytes(static_cast<size_t>(size));
}

double* AllocValues(int32_t count) {
  // 2^29 values and more would need 2^32 bytes or more; the byte count is formed in 64 bits so that
  // counts from 2^28 on do not overflow, and the padded size must still fit in size_t.
  if (count <= 0 || count >= (int32_t{1} << 29)) return nullptr;
  const uint64_t bytes = uint64_t{8} * static_cast<uint64_t>(count);
  if (bytes > SIZE_MAX) return nullptr;
  return static_cast<double*>(AllocBytes(static_cast<size_t>(bytes)));
}

void AlignedFree(void* block) {
  if (block == nullptr) return;
  void* raw = *(static_cast<void**>(block) - 1);
  g_dspHeapFree(raw);
}

// ---- Implementation tables -----------------------------------------------------------------

namespace {

struct CpuRows {
  bool sse2 = false;
  bool avx2 = false;
};

#if defined(TARVEX_X86)
// XCR0 through XGETBV, written out so that no -mxsave is needed; only called once CPUID has
// reported OSXSAVE, i.e. the instruction exists and the operating system enabled it.
uint64_t ReadXcr0() {
  uint32_t lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (uint64_t{hi} << 32) | lo;
}
#endif

// What the processor runs: SSE2 from CPUID leaf 1; the 256-bit row needs AVX and OSXSAVE (leaf
// 1), the operating system saving the SSE and AVX register state (XCR0 bits 1 and 2) and AVX2
// (leaf 7, sub-leaf 0).
CpuRows DetectRows() {
  CpuRows rows;
#if defined(TARVEX_X86)
  unsigned int a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return rows;
  rows.sse2 = (d & (1u << 26)) != 0;
  const bool osxsave = (c & (1u << 27)) != 0;
  const bool avx = (c & (1u << 28)) != 0;
  if (!rows.sse2 || !osxsave || !avx) return rows;
  if ((ReadXcr0() & 0x6u) != 0x6u) return rows;
  if (__get_cpuid_max(0, nullptr) < 7) return rows;
  __cpuid_count(7, 0, a, b, c, d);
  rows.avx2 = (b & (1u << 5)) != 0;
#endif
  return rows;
}

const CpuRows g_cpuRows = DetectRows();

bool RunsHere(int32_t index) {
  switch (index) {
    case DSP_VARIANT_GENERIC: return true;
    case DSP_VARIANT_SSE2: return g_cpuRows.sse2;
    case DSP_VARIANT_AVX2: return g_cpuRows.avx2;
  }
  return false;
}

// The highest row this processor runs; SSE2 is the floor of the x86 builds.
int32_t BestRow() {
  for (int32_t index = DSP_VARIANT_COUNT - 1; index > DSP_VARIANT_GENERIC; --index) {
    if (RunsHere(index)) return index;
  }
  return DSP_VARIANT_GENERIC;
}

// Zero until this file's initialisation has run, then the row chosen at load.
int32_t g_dspVariant = BestRow();

// The row in use; an index outside the tables falls back to the generic row.
int32_t ActiveRow() {
  const int32_t index = g_dspVariant;
  return (index >= 0 && index < DSP_VARIANT_COUNT) ? index : DSP_VARIANT_GENERIC;
}

using DesignLowpassFn = DspStatus (*)(double, double*, int32_t, int32_t, int32_t);
using CreateFirStateFn = DspStatus (*)(FirState**, const double*, int32_t, const double*);
using FreeFirStateFn = DspStatus (*)(FirState*);
using FirOneSampleFn = DspStatus (*)(double, double*, FirState*);
using InsertZerosFn = DspStatus (*)(const double*, int32_t, double*, int32_t*, int32_t, const int32_t*);
using FftTransformFn = DspStatus (*)(const FftPlan*, double*, double*);
using FftRealSplitFn = DspStatus (*)(const double*, const double*, const double*, const double*, int32_t, double*,
                                     int32_t);
using SpectrumSumIntoInverseFn = DspStatus (*)(double*, const double*, const double*, int32_t, int32_t, int32_t,
                                               int32_t, const FftPlan*);
using ResampleRunFn = DspStatus (*)(const ResamplePlan*, const double*, int64_t, int64_t, int64_t, int64_t, int32_t,
                                    double*, double*, int64_t);
using FirUpsampleBlockFn = DspStatus (*)(FirState*, const double*, int32_t, int32_t, double*, double*, int32_t);

// One entry per DspVariant row, in row order. The arrays are sized by their initialisers so that
// a row added to the enum without an entry here fails to compile. Only the block filter, the
// Fourier transform and the converter have vector code; the other primitives run their generic code on every row.
const DesignLowpassFn kDesignLowpass[] = {DesignLowpassGeneric, DesignLowpassGeneric, DesignLowpassGeneric};
const CreateFirStateFn kCreateFirState[] = {CreateFirStateGeneric, CreateFirStateGeneric, CreateFirStateGeneric};
const FreeFirStateFn kFreeFirState[] = {FreeFirStateGeneric, FreeFirStateGeneric, FreeFirStateGeneric};
const FirOneSampleFn kFirOneSample[] = {FirOneSampleGeneric, FirOneSampleGeneric, FirOneSampleGeneric};
const InsertZerosFn kInsertZeros[] = {InsertZerosGeneric, InsertZerosGeneric, InsertZerosGeneric};
const FirUpsampleBlockFn kFirUpsampleBlock[] = {FirUpsampleBlockGeneric, FirUpsampleBlockSse2, FirUpsampleBlockAvx2};
const FftTransformFn kFftForward[] = {FftForwardGeneric, FftForwardSse2, FftForwardAvx2};
const FftTransformFn kFftInverse[] = {FftInverseGeneric, FftInverseSse2, FftInverseAvx2};
const FftRealSplitFn kFftRealSplit[] = {FftRealSplitGeneric, FftRealSplitSse2, FftRealSplitAvx2};
const SpectrumSumIntoInverseFn kSpectrumSumIntoInverse[] = {SpectrumSumIntoInverseGeneric, SpectrumSumIntoInverseSse2,
                                                            SpectrumSumIntoInverseAvx2};
const FftTransformFn kFftInverseUpperHalf[] = {FftInverseUpperHalfGeneric, FftInverseUpperHalfSse2,
                                               FftInverseUpperHalfAvx2};
const ResampleRunFn kResampleRun[] = {ResampleRunGeneric, ResampleRunSse2, ResampleRunAvx2};
const FirBlockKernel kFirBlockKernel[] = {FirBlockKernelGeneric, FirBlockKernelSse2, FirBlockKernelAvx2};

static_assert(VariantTableRows<std::size(kDesignLowpass)>());
static_assert(VariantTableRows<std::size(kCreateFirState)>());
static_assert(VariantTableRows<std::size(kFreeFirState)>());
static_assert(VariantTableRows<std::size(kFirOneSample)>());
static_assert(VariantTableRows<std::size(kInsertZeros)>());
static_assert(VariantTableRows<std::size(kFirUpsampleBlock)>());
static_assert(VariantTableRows<std::size(kFirBlockKernel)>());
static_assert(VariantTableRows<std::size(kResampleRun)>());
static_assert(VariantTableRows<std::size(kFftForward)>());
static_assert(VariantTableRows<std::size(kFftInverse)>());
static_assert(VariantTableRows<std::size(kFftRealSplit)>());
static_assert(VariantTableRows<std::size(kSpectrumSumIntoInverse)>());
static_assert(VariantTableRows<std::size(kFftInverseUpperHalf)>());

const char* const kVariantNames[] = {"generic", "sse2", "avx2"};
static_assert(VariantTableRows<std::size(kVariantNames)>());

}  // namespace

int32_t DspVariantIndex() { return g_dspVariant; }

const char* DspVariantName(int32_t index) {
  return (index >= 0 && index < DSP_VARIANT_COUNT) ? kVariantNames[index] : "unknown";
}

bool DspVariantRunsHere(int32_t index) { return RunsHere(index); }

bool DspForceVariant(int32_t index) {
  if (!RunsHere(index)) return false;
  g_dspVariant = index;
  return true;
}

DspStatus DesignLowpass(double cutoff, double* taps, int32_t tapCount, int32_t windowKind, int32_t normalise) {
  return kDesignLowpass[ActiveRow()](cutoff, taps, tapCount, windowKind, normalise);
}

DspStatus CreateFirState(FirState** state, const double* taps, int32_t tapCount, const double* delayLine) {
  return kCreateFirState[ActiveRow()](state, taps, tapCount, delayLine);
}

DspStatus FreeFirState(FirState* state) { return kFreeFirState[ActiveRow()](state); }

DspStatus FirOneSample(double sample, double* out, FirState* state) {
  return kFirOneSample[ActiveRow()](sample, out, state);
}

DspStatus InsertZeros(const double* src, int32_t srcLen, double* dst, int32_t* dstLen, int32_t factor,
                      const int32_t* phase) {
  return kInsertZeros[ActiveRow()](src, srcLen, dst, dstLen, factor, phase);
}

DspStatus FirUpsampleBlock(FirState* state, const double* in, int32_t n, int32_t factor, double* out, double* scratch,
                           int32_t scratchLen) {
  return kFirUpsampleBlock[ActiveRow()](state, in, n, factor, out, scratch, scratchLen);
}

void RunFirBlockKernel(const FirBlockJob& job) { kFirBlockKernel[ActiveRow()](job); }

DspStatus FftForward(const FftPlan* plan, double* re, double* im) { return kFftForward[ActiveRow()](plan, re, im); }

DspStatus FftInverse(const FftPlan* plan, double* re, double* im) { return kFftInverse[ActiveRow()](plan, re, im); }

DspStatus FftRealSplit(const double* re, const double* im, const double* wr, const double* wi, int32_t half,
                       double* out, int32_t stride) {
  return kFftRealSplit[ActiveRow()](re, im, wr, wi, half, out, stride);
}

DspStatus SpectrumSumIntoInverse(double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                                 int32_t count, int32_t first, const FftPlan* plan) {
  return kSpectrumSumIntoInverse[ActiveRow()](out, a, b, filters, terms, count, first, plan);
}

DspStatus FftInverseUpperHalf(const FftPlan* plan, double* re, double* im) {
  return kFftInverseUpperHalf[ActiveRow()](plan, re, im);
}

DspStatus ResampleRun(const ResamplePlan* plan, const double* in, int64_t inStart, int64_t inCount, int64_t frames,
                      int64_t first, int32_t count, double* out, double* work, int64_t workLen) {
  return kResampleRun[ActiveRow()](plan, in, inStart, inCount, frames, first, count, out, work, workLen);
}
