// The signal-processing layer's own cosine, sine and square root. Every value that reaches the
// taps or the output goes through these, never through the platform's mathematical library,
// whose last bits differ between targets: the same argument gives the same bits on every target.
//
// DspCos and DspSin: correctly rounded (round to nearest, ties to even) for every finite argument,
// with the argument taken exactly (no reduction by a rounded pi). They use integer arithmetic only,
// so no compiler flag or processor can change a bit of them. The exact value is enclosed in fixed
// point at 96 bits, then, when that enclosure does not decide the rounding, at 256 and at 512 bits;
// the result is the double that the whole enclosure rounds to. Error bound: 0.5 ulp, correctly
// rounded, unless the exact value lies within 2^-500 of a point halfway between two doubles, and
// then at most 0.5 ulp + 2^-500 (an argument that close would be far harder than any known hard
// case of double-precision sine and cosine). Tested bit for bit against MPFR at every argument the
// design passes and at millions of others (tests/dsp/dsp_math_test.cpp). Infinities and NaN give
// NaN; DspSin(+-0) is +-0, DspCos(+-0) is 1. About a microsecond per call on a 32-bit build
// (bench/math_bench.cpp). No state: safe on any thread.
//
// DspSqrt: the IEEE square root (exact rounding by definition), through the processor's
// square-root instruction rather than a library call.
#pragma once

double DspCos(double x);
double DspSin(double x);
double DspSqrt(double x);
