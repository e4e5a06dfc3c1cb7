// Restores the implementation row chosen at load when a test that forced another one ends.
#pragma once

#include <cstdint>

#include "dsp/dsp_internal.h"

class RowGuard {
 public:
  RowGuard() : saved_(DspVariantIndex()) {}
  ~RowGuard() { DspForceVariant(saved_); }
  RowGuard(const RowGuard&) = delete;
  RowGuard& operator=(const RowGuard&) = delete;

 private:
  int32_t saved_;
};
