// The output rate as L / M (rate_plan.h).
#include "host/runner/convert/rate_plan.h"

#include <numeric>

bool PlanUpFactor(int inputRate, int32_t upFactor, RatePlan& plan, std::string& error) {
  const int64_t rate = int64_t{inputRate} * upFactor;
  if (rate > INT32_MAX) {
    error = "the output rate " + std::to_string(rate) + " Hz is too high";
    return false;
  }
  plan.upFactor = upFactor;
  plan.downFactor = 1;
  plan.outputRate = static_cast<int32_t>(rate);
  return true;
}

RatePlan PlanRate(int inputRate, int32_t rate) {
  const int32_t g = std::gcd(rate, static_cast<int32_t>(inputRate));
  RatePlan plan;
  plan.upFactor = rate / g;
  plan.downFactor = inputRate / g;
  plan.outputRate = rate;
  return plan;
}

int64_t OutputFrames(int64_t inputFrames, const RatePlan& plan) {
  const int64_t l = plan.upFactor, m = plan.downFactor;
  if (inputFrames <= 0) return 0;
  // ceil(F·L / M) = (F / M)·L + ceil((F mod M)·L / M), free of overflow until the result itself.
  const int64_t whole = inputFrames / m, rest = inputFrames % m;
  if (whole > (INT64_MAX - l) / l) return INT64_MAX;
  return whole * l + (rest * l + m - 1) / m;
}
