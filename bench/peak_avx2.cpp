// The 256-bit peak loop; built alone with -mavx2 (no fused multiply-add).
#include <immintrin.h>

#include "bench/peak.h"

double PeakAvx2(int32_t rounds) {
  __m256d a = _mm256_set1_pd(1.0);
  // An add must wait for the one before it in its own chain, so separate sums let several be in
  // flight at once.
  __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0;
  for (int32_t i = 0; i < rounds; ++i) {
    s0 = _mm256_add_pd(s0, _mm256_mul_pd(a, a));
    __asm__("" : "+x"(a));
    s1 = _mm256_add_pd(s1, _mm256_mul_pd(a, a));
    __asm__("" : "+x"(a));
    s2 = _mm256_add_pd(s2, _mm256_mul_pd(a, a));
    __asm__("" : "+x"(a));
    s3 = _mm256_add_pd(s3, _mm256_mul_pd(a, a));
    __asm__("" : "+x"(a));
    s4 = _mm256_add_pd(s4, _mm256_mul_pd(a, a));
    __asm__("" : "+x"(a));
    s5 = _mm256_add_pd(s5, _mm256_mul_pd(a, a));
    __asm__("" : "+x"(a));
  }
  const __m256d s = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(s0, s1), _mm256_add_pd(s2, s3)), _mm256_add_pd(s4, s5));
  // Returns only the lowest of four lanes: it gains 1.0 per chain each round, so 1000 rounds give
  // 6000, and zero or negative rounds give 0.
  return _mm_cvtsd_f64(_mm256_castpd256_pd128(s));
}
