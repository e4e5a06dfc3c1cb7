// The ranges and initial values of the effect's settings and the size of its saved state: the
// one owner of these numbers for the dialog, the host parameters, the effect and the runner.
// A value outside a range is answered as each setter says (dialog_apply.cpp); this header names
// the numbers and the one rule two owners share, the tap count's (the dialog's and the saved
// state's in the module, the saved state's in the native runner's in-process bank).
#pragma once

#include <cstdint>

// Up factor: 2 to 200, initially 2. The dialog's up-factor edit and the host's parameter range
// use the same bounds.
constexpr int32_t kMinUpFactor = 2;
constexpr int32_t kMaxUpFactor = 200;
constexpr int32_t kDefaultUpFactor = 2;

// Filter taps: 2 to 16384 through the host, initially 16; the dialog's edit goes down to 16 only.
constexpr int32_t kMinTapCount = 2;
constexpr int32_t kMaxTapCount = 16384;
constexpr int32_t kDialogMinTapCount = 16;
constexpr int32_t kDefaultTapCount = 16;
// The settings' rule for a tap count taken from the dialog or a saved state: above kMaxTapCount
// gives kMaxTapCount, kMinTapCount to kMaxTapCount stay, anything less gives kDefaultTapCount.
constexpr int32_t TapCountInRange(int32_t n) noexcept {
  return n > kMaxTapCount ? kMaxTapCount : n >= kMinTapCount ? n : kDefaultTapCount;
}

// A vector input's length: 2 to 999999, initially 16.
constexpr int32_t kMinVectorLength = 2;
constexpr int32_t kMaxVectorLength = 999999;
constexpr int32_t kDefaultVectorLength = 16;

// The saved state: up factor, tap count and output conversion, 4 bytes each.
constexpr int32_t kSavedStateFieldBytes = 4;
constexpr int32_t kSavedStateBytes = 3 * kSavedStateFieldBytes;
static_assert(kSavedStateBytes == 12, "the saved state is 12 bytes");
