// The converter's 256-bit kernel: dsp/resample_kernel_lanes.h over four lanes, four outputs per
// vector and six vectors (24 outputs, kResampleLaneBlock) per block. Built alone with -mavx2 (never
// with fused multiply-add) and reached only when the processor and the operating system run
// 256-bit code. What it takes from the header has internal linkage: compiled here for this row
// alone.
#include "dsp/resample_internal.h"

#if defined(__AVX2__)
#include "dsp/resample_kernel_lanes.h"

void ResampleKernelAvx2(const ResampleJob& job) { ResampleKernelOver<Avx2Lanes>(job); }

#else

// A build without 256-bit code: the row is never chosen here, and stays correct if forced.
void ResampleKernelAvx2(const ResampleJob& job) { ResampleKernelGeneric(job); }

#endif
