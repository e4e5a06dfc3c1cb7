// A block a test host hands to the effect, between two guard regions: a write outside the block
// changes a guard byte, and a block the effect was to leave alone can be checked for its fill.
// Header-only, so that the host fuzzer (which links no test host) uses the same one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class GuardedBlock {
 public:
  static constexpr size_t kGuardBytes = 256;
  static constexpr uint8_t kGuardByte = 0xE7;

  // size bytes, each fill.
  explicit GuardedBlock(size_t size, uint8_t fill = 0) : GuardedBlock(size, &fill, 1) {}
  // count doubles, each fill.
  static GuardedBlock OfDoubles(size_t count, double fill) {
    uint8_t pattern[sizeof(double)];
    std::memcpy(pattern, &fill, sizeof pattern);
    return GuardedBlock(count * sizeof(double), pattern, sizeof pattern);
  }

  uint8_t* data() { return bytes_.data() + kGuardBytes; }
  // The block as doubles: the guard region keeps the start as aligned as the heap's block.
  double* doubles() { return reinterpret_cast<double*>(data()); }
  const double* doubles() const { return reinterpret_cast<const double*>(bytes_.data() + kGuardBytes); }
  size_t size() const { return size_; }
  size_t count() const { return size_ / sizeof(double); }

  // No byte on either side of the block was written.
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuardBytes; ++i) {
      if (bytes_[i] != kGuardByte || bytes_[kGuardBytes + size_ + i] != kGuardByte) return false;
    }
    return true;
  }
  // The guards and the block are as they were made: nothing was written at all.
  bool Untouched() const {
    if (!GuardsIntact()) return false;
    for (size_t i = 0; i < size_; ++i) {
      if (bytes_[kGuardBytes + i] != pattern_[i % patternLength_]) return false;
    }
    return true;
  }

 private:
  GuardedBlock(size_t size, const uint8_t* pattern, size_t patternLength)
      : bytes_(size + 2 * kGuardBytes, kGuardByte), size_(size), patternLength_(patternLength) {
    std::memcpy(pattern_, pattern, patternLength);
    for (size_t i = 0; i < size; ++i) bytes_[kGuardBytes + i] = pattern_[i % patternLength];
  }

  std::vector<uint8_t> bytes_;
  size_t size_;
  uint8_t pattern_[sizeof(double)] = {};
  size_t patternLength_;
};
