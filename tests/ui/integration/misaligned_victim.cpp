// Two procedures with a window procedure's signature (stdcall, four words) that keep a 16-byte
// aligned block of four floats in their frame and multiply it as an SSE operand straight from
// memory (mulps m128, which faults on an address that is not 16-byte aligned), as the module's
// vector code does. One realigns its stack, the other does not; they prove that an entry made
// through tarvex_raw_call really arrives misaligned. On the Windows build this file is compiled
// as for the Linux ABI (-mincoming-stack-boundary=4 -mno-stackrealign): otherwise the compiler
// would take the stack as 4-byte aligned and realign the frame by itself. (MinGW's compiler
// writes every aligned move as an unaligned one, so the fault comes from the operand.)
#include "tests/ui/integration/misaligned_victim.h"

#include <xmmintrin.h>

namespace {

// Reads the block from memory, so that the caller must really store it in its frame.
__attribute__((noipa)) float SumOfSquares(const float* v) {
  return v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3];
}

__attribute__((always_inline)) inline intptr_t Body(void* window, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  alignas(16) float values[4];
  const __m128 packed =
      _mm_set_ps(1.0f, static_cast<float>(lParam), static_cast<float>(wParam), static_cast<float>(msg));
  _mm_store_ps(values, packed);
  const float s = SumOfSquares(values);
  const __m128 scaled = _mm_mul_ps(_mm_set1_ps(s), _mm_load_ps(values));
  float lanes[4];
  _mm_storeu_ps(lanes, scaled);
  return static_cast<intptr_t>(lanes[0] + lanes[1] + lanes[2] + lanes[3]) + (window != nullptr ? 1 : 0);
}

}  // namespace

extern "C" __attribute__((noipa)) intptr_t TARVEX_STDCALL UnrealignedProcedure(void* window, uint32_t msg,
                                                                               uintptr_t wParam, intptr_t lParam) {
  return Body(window, msg, wParam, lParam);
}

extern "C" __attribute__((noipa)) intptr_t TARVEX_STDCALL TARVEX_REALIGN RealignedProcedure(void* window, uint32_t msg,
                                                                                            uintptr_t wParam,
                                                                                            intptr_t lParam) {
  return Body(window, msg, wParam, lParam);
}
