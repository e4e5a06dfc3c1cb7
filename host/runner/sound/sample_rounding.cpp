#include "host/runner/sound/sample_rounding.h"
#include "host/runner/system/numbers.h"

#include <cmath>

void SampleRounding::Configure(int depth, int channels, bool dither, uint64_t seed) {
  depth_ = depth;
  channels_ = channels;
  dither_ = dither && depth > 0;
  clipped_.assign(static_cast<size_t>(channels), 0);
  nonFinite_.assign(static_cast<size_t>(channels), 0);
  state_.resize(static_cast<size_t>(channels));
  for (int c = 0; c < channels; ++c) state_[static_cast<size_t>(c)] = seed + static_cast<uint64_t>(c);
}

// Triangular noise on (−1, 1) LSB: the difference of two uniform 32-bit fractions from one
// splitmix64 step, in double arithmetic (SSE2 on every target), so the same on every run.
double SampleRounding::Dither(int channel) {
  const uint64_t z = SplitMix64(state_[static_cast<size_t>(channel)]);
  const double a = static_cast<double>(static_cast<uint32_t>(z));
  const double b = static_cast<double>(static_cast<uint32_t>(z >> 32));
  return (a - b) * 2.3283064365386963e-10;  // 2^-32, exact
}

void SampleRounding::Round(const double* in, int64_t frames, int32_t* out) {
  // Scaling by a power of two is exact, so the rounding sees the sample's own value at the
  // depth. Below 2^51 in magnitude, adding and taking away 1.5 × 2^52 in double arithmetic
  // (SSE2 on every target, never x87's wider registers) rounds to nearest with ties to even,
  // exactly as nearbyint does, without the library call's cost.
  const double scale = std::ldexp(1.0, depth_ - 1);
  const double hi = scale - 1.0, lo = -scale;
  const double magic = 6755399441055744.0;  // 1.5 × 2^52
  const int64_t step = int64_t{1} << (32 - depth_);
  for (int64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels_; ++c) {
      double v = in[i * channels_ + c] * scale;
      if (dither_) v += Dither(c);
      double r;
      if (std::fabs(v) < 2251799813685248.0) {  // 2^51; false for NaN
        r = (v + magic) - magic;
      } else if (!std::isfinite(v)) {
        out[i * channels_ + c] =
            static_cast<int32_t>(int64_t{static_cast<int32_t>(std::isnan(v) ? 0.0 : v > 0 ? hi : lo)} * step);
        ++nonFinite_[static_cast<size_t>(c)];
        continue;
      } else {
        r = v;  // beyond every depth's range: clipped below
      }
      if (r > hi) {
        r = hi;
        ++clipped_[static_cast<size_t>(c)];
      } else if (r < lo) {
        r = lo;
        ++clipped_[static_cast<size_t>(c)];
      }
      // r is a whole number within 32 bits: converted as such (SSE2), not through a 64-bit
      // integer, which the 32-bit build makes on x87 with two control-word loads per sample.
      out[i * channels_ + c] = static_cast<int32_t>(int64_t{static_cast<int32_t>(r)} * step);
    }
  }
}

void SampleRounding::Clip(double* samples, int64_t frames) {
  for (int64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels_; ++c) {
      double& v = samples[i * channels_ + c];
      if (!std::isfinite(v)) {
        v = std::isnan(v) ? 0.0 : v > 0 ? 1.0 : -1.0;
        ++nonFinite_[static_cast<size_t>(c)];
      } else if (v > 1.0 || v < -1.0) {
        v = v > 1.0 ? 1.0 : -1.0;
        ++clipped_[static_cast<size_t>(c)];
      }
    }
  }
}
