// Register-only loops that measure the processor's peak rate of separate double multiplies and
// adds: six independent chains s += a * a per round, a kept in a register the compiler must
// assume changes, so every product is computed. Each returns a value that depends on every chain.
#pragma once

#include <cstdint>

constexpr int32_t kPeakChains = 6;
double PeakSse2(int32_t rounds);  // rounds * kPeakChains * 2 multiply-adds
double PeakAvx2(int32_t rounds);  // rounds * kPeakChains * 4 multiply-adds; AVX2 processors only
