// The 128-bit kernel of block up-sampling: dsp/fir_block_kernel.h over two lanes, two outputs of
// one phase per vector and four vectors (eight outputs) per block. SSE2 is the floor of every x86
// build this layer targets; the file needs no flag of its own.
#include "dsp/dsp_internal.h"

#if defined(__SSE2__)
#include "dsp/fir_block_kernel.h"

void FirBlockKernelSse2(const FirBlockJob& job) { FirBlockKernelOver<Sse2Lanes, 4>(job); }

#else

// A build without SSE2: the row is never chosen here, and stays correct if forced.
void FirBlockKernelSse2(const FirBlockJob& job) { FirBlockKernelGeneric(job); }

#endif
