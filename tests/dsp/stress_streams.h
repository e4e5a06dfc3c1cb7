// What the many-threads tests stream: a noise of its own for every stream and block, a one-word
// fingerprint per output block (so that a difference names its block), and how many blocks each
// stream runs (TARVEX_STRESS_BLOCKS, which the thread checkers' bounded runs set lower).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

// Blocks per stream: TARVEX_STRESS_BLOCKS when it is a positive number, otherwise fallback.
inline int StressBlocks(int fallback) {
  const char* text = std::getenv("TARVEX_STRESS_BLOCKS");
  const int blocks = text != nullptr ? std::atoi(text) : 0;
  return blocks > 0 ? blocks : fallback;
}

// The input of one block: xorshift noise in [-1, 1) seeded by stream and block.
inline void FillStressInput(int stream, int block, std::vector<double>& in) {
  uint64_t x =
      0x9E3779B97F4A7C15ull * static_cast<uint64_t>(stream + 1) + static_cast<uint64_t>(block) * 0xD1B54A32D192ED03ull;
  for (double& v : in) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    v = static_cast<double>(static_cast<int64_t>(x >> 11) - (int64_t{1} << 52)) / static_cast<double>(int64_t{1} << 52);
  }
}

// FNV-1a over a block's bytes.
inline uint64_t BlockFingerprint(const std::vector<double>& out) {
  uint64_t h = 0xCBF29CE484222325ull;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(out.data());
  for (size_t i = 0; i < out.size() * sizeof(double); ++i) {
    h ^= p[i];
    h *= 0x100000001B3ull;
  }
  return h;
}
