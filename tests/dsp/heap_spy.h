// A test heap for the signal-processing layer: swaps the two process-wide heap pointers for ones
// that count calls, remember the requested sizes and can be told to fail, and restores the
// standard heap when it goes out of scope.
#pragma once

#include <cstdlib>
#include <vector>

#include "dsp/dsp.h"

class HeapSpy {
 public:
  // failFrom: the first allocation (counted from 1) that returns null, 0 for none; failCount: how
  // many allocations in a row fail from there.
  explicit HeapSpy(int failFrom = 0, int failCount = 1 << 30) : savedAlloc_(g_dspHeapAlloc), savedFree_(g_dspHeapFree) {
    failFrom_ = failFrom;
    failCount_ = failCount;
    allocs_ = frees_ = granted_ = 0;
    lastSize_ = 0;
    sizes_.clear();
    g_dspHeapAlloc = &Alloc;
    g_dspHeapFree = &Free;
  }
  ~HeapSpy() {
    g_dspHeapAlloc = savedAlloc_;
    g_dspHeapFree = savedFree_;
  }
  HeapSpy(const HeapSpy&) = delete;
  HeapSpy& operator=(const HeapSpy&) = delete;

  static int allocs() { return allocs_; }    // calls of the allocate pointer
  static int frees() { return frees_; }      // calls of the release pointer
  static int granted() { return granted_; }  // allocations that returned memory
  static size_t lastSize() { return lastSize_; }
  static const std::vector<size_t>& sizes() { return sizes_; }  // of every allocation, in order
  static int live() { return granted_ - frees_; }

 private:
  static void* Alloc(size_t size) {
    ++allocs_;
    lastSize_ = size;
    sizes_.push_back(size);
    if (failFrom_ != 0 && allocs_ >= failFrom_ && allocs_ - failFrom_ < failCount_) return nullptr;
    void* raw = std::malloc(size);
    if (raw != nullptr) ++granted_;
    return raw;
  }
  static void Free(void* raw) {
    ++frees_;
    std::free(raw);
  }

  DspHeapAlloc savedAlloc_;
  DspHeapFree savedFree_;
  static inline int failFrom_ = 0;
  static inline int failCount_ = 0;
  static inline int allocs_ = 0;
  static inline int frees_ = 0;
  static inline int granted_ = 0;
  static inline size_t lastSize_ = 0;
  static inline std::vector<size_t> sizes_;
};
