// The floating-point rules of every file in the signal-processing layer, checked where the
// compiler can see them: IEEE double arithmetic with each operation rounded to double (SSE2 on
// x86, never the x87 stack), no fast-math, no fused multiply-add. The build sets the flags
// (-msse2 -mfpmath=sse on 32-bit x86, -ffp-contract=off everywhere, no -ffast-math, -mno-fma
// for the AVX2 kernel); tests/dsp/check_fp_code.sh reads the compiled layer for what no macro
// shows (contraction, library calls).
#pragma once

#if defined(__FAST_MATH__)
#error "the signal-processing layer must not be built with -ffast-math: output bits would depend on the compiler"
#endif
#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
#error "doubles must be evaluated in double precision (SSE2, -mfpmath=sse), not in x87 extended precision"
#endif
#if defined(__FMA__) || defined(__FMA4__)
#error "the signal-processing layer must not be built for fused multiply-add (-mno-fma)"
#endif
