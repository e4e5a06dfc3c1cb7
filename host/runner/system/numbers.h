// Constants and mixing the runner's folders share.
#pragma once

#include <cstdint>

constexpr double kPi = 3.14159265358979323846;

// The splitmix64 step: the state advanced by the golden ratio's increment, then mixed
// (Steele, Lea and Flood's finaliser). Every value of a 64-bit state gives a different result.
inline uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
