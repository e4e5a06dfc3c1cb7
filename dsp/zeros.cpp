// Zero insertion: each input sample at its phase in a group of factor output slots, zeros in the
// rest. Keeps no state; the phase is an input only.
#include "dsp/dsp.h"
#include "dsp/dsp_internal.h"

DspStatus InsertZerosGeneric(const double* src, int32_t srcLen, double* dst, int32_t* dstLen, int32_t factor,
                             const int32_t* phase) {
  if (src == nullptr || dst == nullptr || dstLen == nullptr || phase == nullptr) return DSP_NULL_POINTER;
  if (srcLen <= 0) return DSP_BAD_SIZE;
  if (factor <= 0) return DSP_BAD_FACTOR;
  const int32_t r = *phase;
  if (r < 0 || r >= factor) return DSP_BAD_PHASE;
  // The produced length is an int32: a product beyond it is a size out of range.
  const int64_t total = static_cast<int64_t>(srcLen) * factor;
  if (total > INT32_MAX) return DSP_BAD_SIZE;

  *dstLen = static_cast<int32_t>(total);
  if (factor == 1) {
    for (int32_t k = 0; k < srcLen; ++k) dst[k] = src[k];
    return DSP_OK;
  }
  int32_t j = 0;
  for (int32_t k = 0; k < srcLen; ++k) {
    for (int32_t z = 0; z < factor; ++z, ++j) dst[j] = (z == r) ? src[k] : 0.0;
  }
  return DSP_OK;
}
