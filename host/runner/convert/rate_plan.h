// How the runner reaches an output rate: the effect runs at up factor L and every M-th of its
// outputs is kept, so that the output rate is IN's rate × L / M. An integer factor is M = 1; a
// fractional one (44100 → 48000 is 160 / 147) keeps the outputs of the effect's own stream at
// the new rate's spacing: the effect's lowpass cuts at IN's Nyquist frequency, below the new
// rate's, so it is also the filter that keeps the decimation free of aliasing, and every kept
// sample is exactly one of the effect's outputs.
#pragma once

#include <cstdint>
#include <string>

struct RatePlan {
  int32_t upFactor = 0;   // L
  int32_t keepEvery = 1;  // M: every M-th output of the effect is kept
  int32_t outputRate = 0;
};

// The plan for an up factor alone (M = 1); false when the output rate passes INT32_MAX.
bool PlanUpFactor(int inputRate, int32_t upFactor, RatePlan& plan, std::string& error);
// The plan for an output rate in Hz: L / M is rate / inputRate in lowest terms; refused (a usage
// error) when the rate is not above the input's or L would pass the effect's largest up factor,
// with the nearest rates that can be reached.
bool PlanRate(int inputRate, int32_t rate, RatePlan& plan, std::string& error);

// The frames of the output for F input frames: ceil(F × L / M) (saturating).
int64_t OutputFrames(int64_t inputFrames, const RatePlan& plan);
