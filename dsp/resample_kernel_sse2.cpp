// The converter's 128-bit kernel: dsp/resample_kernel_lanes.h over two lanes, two outputs per
// vector and six vectors (12 outputs) per block. SSE2 is the floor of every x86 build this layer
// targets; the file needs no flag of its own.
#include "dsp/resample_internal.h"

#if defined(__SSE2__)
#include "dsp/resample_kernel_lanes.h"

void ResampleKernelSse2(const ResampleJob& job) { ResampleKernelOver<Sse2Lanes>(job); }

#else

// A build without SSE2: the row is never chosen here, and stays correct if forced.
void ResampleKernelSse2(const ResampleJob& job) { ResampleKernelGeneric(job); }

#endif
