// The run time under the primitives: status names, the 64-byte aligned allocator over the two
// process-wide heap pointers, and the implementation tables behind one variant index. Holds no
// state besides those pointers and the index.
#include <cstdlib>
#include <iterator>

#include "dsp/dsp.h"
#include "dsp/dsp_generic.h"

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
  }
  return "DSP_UNKNOWN";
}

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

int32_t g_dspVariant = DSP_VARIANT_GENERIC;

bool VariantRunsHere(int32_t index) { return index == DSP_VARIANT_GENERIC; }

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

// One entry per DspVariant row, in row order. The arrays are sized by their initialisers so that
// a row added to the enum without an entry here fails to compile.
const DesignLowpassFn kDesignLowpass[] = {DesignLowpassGeneric};
const CreateFirStateFn kCreateFirState[] = {CreateFirStateGeneric};
const FreeFirStateFn kFreeFirState[] = {FreeFirStateGeneric};
const FirOneSampleFn kFirOneSample[] = {FirOneSampleGeneric};
const InsertZerosFn kInsertZeros[] = {InsertZerosGeneric};

static_assert(VariantTableRows<std::size(kDesignLowpass)>());
static_assert(VariantTableRows<std::size(kCreateFirState)>());
static_assert(VariantTableRows<std::size(kFreeFirState)>());
static_assert(VariantTableRows<std::size(kFirOneSample)>());
static_assert(VariantTableRows<std::size(kInsertZeros)>());

}  // namespace

int32_t DspVariantIndex() { return g_dspVariant; }

bool DspForceVariant(int32_t index) {
  if (index < 0 || index >= DSP_VARIANT_COUNT || !VariantRunsHere(index)) return false;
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
