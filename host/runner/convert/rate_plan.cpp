// The output rate as an up factor and a decimation (rate_plan.h).
#include "host/runner/convert/rate_plan.h"

#include <cstdlib>
#include <numeric>
#include <vector>

#include "ui/settings_limits.h"

namespace {

// The rates IN's rate reaches: rate × L / M with M dividing the rate (so the result is whole),
// 1 ≤ M < L ≤ kMaxUpFactor; the nearest below and above target (0 where there is none).
void NearestReachable(int inputRate, int64_t target, int64_t& below, int64_t& above) {
  below = 0;
  above = 0;
  for (int64_t m = 1; m < kMaxUpFactor; ++m) {
    if (inputRate % m != 0) continue;
    for (int64_t l = m + 1; l <= kMaxUpFactor; ++l) {
      if (std::gcd(l, m) != 1) continue;
      const int64_t rate = inputRate / m * l;
      if (rate > INT32_MAX) continue;
      if (rate < target && rate > below) below = rate;
      if (rate > target && (above == 0 || rate < above)) above = rate;
    }
  }
}

std::string Hz(int64_t rate) { return std::to_string(rate) + " Hz"; }

}  // namespace

bool PlanUpFactor(int inputRate, int32_t upFactor, RatePlan& plan, std::string& error) {
  const int64_t rate = int64_t{inputRate} * upFactor;
  if (rate > INT32_MAX) {
    error = "the output rate " + Hz(rate) + " is too high";
    return false;
  }
  plan.upFactor = upFactor;
  plan.keepEvery = 1;
  plan.outputRate = static_cast<int32_t>(rate);
  return true;
}

bool PlanRate(int inputRate, int32_t rate, RatePlan& plan, std::string& error) {
  const int64_t g = std::gcd(int64_t{rate}, int64_t{inputRate});
  const int64_t l = rate / g, m = inputRate / g;
  if (rate > inputRate && l <= kMaxUpFactor) {
    plan.upFactor = static_cast<int32_t>(l);
    plan.keepEvery = static_cast<int32_t>(m);
    plan.outputRate = rate;
    return true;
  }
  int64_t below = 0, above = 0;
  NearestReachable(inputRate, rate, below, above);
  const std::string prefix = "--rate " + std::to_string(rate) + ": ";
  if (rate <= inputRate) {
    int64_t highest = 0, none = 0;
    NearestReachable(inputRate, INT64_MAX, highest, none);
    error = prefix + (rate == inputRate ? "is IN's own rate" : "is below IN's rate of " + Hz(inputRate)) +
            "; the runner raises rates only" +
            (above > 0 ? ", from " + Hz(above) + " (the nearest it reaches) up to " + Hz(highest)
                       : ", and no rate it reaches from IN's is within " + Hz(INT32_MAX));
    // A rate written in kHz without its k.
    if (rate < 1000 && int64_t{rate} * 1000 > inputRate) {
      error += "; did you mean " + std::to_string(rate) + "k (" + Hz(int64_t{rate} * 1000) + ")?";
    }
    return false;
  }
  std::string nearest = "no rate it reaches from IN's is within " + Hz(INT32_MAX);
  if (below > 0 && above > 0) {
    nearest = "the nearest rates reached are " + Hz(below) + " and " + Hz(above);
  } else if (below > 0 || above > 0) {
    nearest = "the nearest rate reached is " + Hz(below > 0 ? below : above);
  }
  error = prefix + Hz(rate) + " / " + Hz(inputRate) + " is " + std::to_string(l) + " / " + std::to_string(m) +
          " in lowest terms, an up factor above " + std::to_string(kMaxUpFactor) + "; " + nearest;
  // Two runs reach it when a whole multiple of IN's rate lies on the way.
  for (int64_t k = 2; k <= kMaxUpFactor && int64_t{inputRate} * k < rate; ++k) {
    const int64_t through = int64_t{inputRate} * k, step = std::gcd(int64_t{rate}, through);
    if (rate / step <= kMaxUpFactor) {
      error += "; two runs reach it, through " + Hz(through);
      break;
    }
  }
  return false;
}

int64_t OutputFrames(int64_t inputFrames, const RatePlan& plan) {
  const int64_t l = plan.upFactor, m = plan.keepEvery;
  if (inputFrames <= 0) return 0;
  // ceil(F·L / M) = (F / M)·L + ceil((F mod M)·L / M), free of overflow until the result itself.
  const int64_t whole = inputFrames / m, rest = inputFrames % m;
  if (whole > (INT64_MAX - l) / l) return INT64_MAX;
  return whole * l + (rest * l + m - 1) / m;
}
