// The 256-bit kernel of block up-sampling: dsp/fir_block_kernel.h over four lanes, four outputs of
// one phase per vector and six vectors (24 outputs) per block. Built alone with -mavx2 (never with
// fused multiply-add, which would round each product and sum once instead of twice) and reached
// only when the processor and the operating system run 256-bit code. What it takes from the
// header has internal linkage: compiled here for this row alone.
#include "dsp/dsp_internal.h"

#if defined(__AVX2__)
#include "dsp/fir_block_kernel.h"

void FirBlockKernelAvx2(const FirBlockJob& job) { FirBlockKernelOver<Avx2Lanes, 6>(job); }

#else

// A build without 256-bit code: the row is never chosen here, and stays correct if forced.
void FirBlockKernelAvx2(const FirBlockJob& job) { FirBlockKernelGeneric(job); }

#endif
