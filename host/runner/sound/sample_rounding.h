// Samples leaving the runner for a file: rounding to nearest at an integer depth (8 to 32 bits),
// optional TPDF dither of ±1 LSB from a seeded generator per channel (a run is reproducible and
// its result does not depend on the block split), clipping to the depth's range, and per-channel
// counts of the samples clipped. A sample that is not finite has no nearest integer: NaN is
// written as 0, +infinity and -infinity as the largest and the smallest value of the depth (the
// full scale), counted apart from the samples clipped.
#pragma once

#include <cstdint>
#include <vector>

class SampleRounding {
 public:
  // depth 8 to 32 for integers (0: clipping to [-1, 1] alone, for codecs); channel c's dither
  // generator starts from seed + c.
  void Configure(int depth, int channels, bool dither, uint64_t seed = kDitherSeed);
  // in: frames × channels doubles, full scale ±1. out: the rounded, clipped value v at the
  // depth, as the 32-bit word v × 2^(32 − depth) that libsndfile's integer writers take.
  void Round(const double* in, int64_t frames, int32_t* out);
  // For codecs: clips to [-1, 1] in place, counting.
  void Clip(double* samples, int64_t frames);

  const std::vector<int64_t>& clipped() const { return clipped_; }
  // Samples that were NaN or infinite, per channel (not among those clipped).
  const std::vector<int64_t>& nonFinite() const { return nonFinite_; }

  // The seed of the plug-in's runs (--up --dither); channel c's generator starts from it + c.
  static constexpr uint64_t kDitherSeed = 0x7A12E5D17E5EEDull;

 private:
  double Dither(int channel);

  int depth_ = 0;
  int channels_ = 0;
  bool dither_ = false;
  std::vector<uint64_t> state_;
  std::vector<int64_t> clipped_;
  std::vector<int64_t> nonFinite_;
};
