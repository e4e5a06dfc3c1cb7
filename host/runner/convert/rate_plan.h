// The output rate as L / M, outRate / inRate in lowest terms. The plug-in (--up L) renders at a
// whole factor, M = 1: its output is the effect's own, sample for sample. The converter (--rate)
// takes any pair of rates, up, down or equal, with a filter of its own (converter_stream.h).
#pragma once

#include <cstdint>
#include <string>

struct RatePlan {
  int32_t upFactor = 0;    // L
  int32_t downFactor = 1;  // M
  int32_t outputRate = 0;
};

// The plan for an up factor alone (M = 1); false when the output rate passes INT32_MAX.
bool PlanUpFactor(int inputRate, int32_t upFactor, RatePlan& plan, std::string& error);
// The plan for an output rate in Hz: L / M is rate / inputRate in lowest terms.
RatePlan PlanRate(int inputRate, int32_t rate);

// The frames of the output for F input frames: ceil(F × L / M) (saturating).
int64_t OutputFrames(int64_t inputFrames, const RatePlan& plan);
