// The records of the host parameters, byte for byte as the host reads them: the parameter
// descriptor of request 27 (also the layout of the availability record of request 30) and its
// two extra records. Integers little-endian; addresses are 32 bits wide.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effect/abi.h"

// Parameter indices, as GetParameter, SetParameter and requests 29 and 30 use them.
enum ParameterIndex : int32_t {
  PARAM_PIN_TYPE = 0,
  PARAM_UP_FACTOR = 1,
  PARAM_FILTER_TAPS = 2,
  PARAM_OUTPUT_CONVERSION = 3,
};

// Value type codes of ParamDescriptor::valueType.
enum : int32_t { PARAM_TYPE_INT32 = 4, PARAM_TYPE_SWITCH = 9, PARAM_TYPE_PIN_FORMAT = 10 };

struct ParamDescriptor {
  char name[280];     // zero-terminated, rest zero
  uint8_t enabled;    // 1: the host may change the parameter now
  uint8_t pad281[3];  // zero
  int32_t valueType;  // PARAM_TYPE_*
  int32_t valueSize;  // 4, 1 or 60
  int32_t index;      // 0 to 3
  uint32_t extra;     // address of a ParamRange or ParamLabels, or 0
};
static_assert(sizeof(ParamDescriptor) == 300, "ParamDescriptor is 300 bytes");
static_assert(offsetof(ParamDescriptor, name) == 0, "ParamDescriptor::name at 0");
static_assert(offsetof(ParamDescriptor, enabled) == 280, "ParamDescriptor::enabled at 280");
static_assert(offsetof(ParamDescriptor, pad281) == 281, "ParamDescriptor bytes 281-283");
static_assert(offsetof(ParamDescriptor, valueType) == 284, "ParamDescriptor::valueType at 284");
static_assert(offsetof(ParamDescriptor, valueSize) == 288, "ParamDescriptor::valueSize at 288");
static_assert(offsetof(ParamDescriptor, index) == 292, "ParamDescriptor::index at 292");
static_assert(offsetof(ParamDescriptor, extra) == 296, "ParamDescriptor::extra at 296");

// The extraKind that opens each extra record.
constexpr int32_t kParamRangeExtraKind = 1;
constexpr int32_t kParamLabelsExtraKind = 4;

struct ParamRange {
  int32_t extraKind;   // kParamRangeExtraKind
  int32_t extraSize;   // 32
  uint8_t flag;        // 1
  uint8_t pad9[3];     // zero
  int32_t reserved12;  // 0
  double maximum;      // before the minimum
  double minimum;
};
static_assert(sizeof(ParamRange) == 32, "ParamRange is 32 bytes");
static_assert(offsetof(ParamRange, extraKind) == 0, "ParamRange::extraKind at 0");
static_assert(offsetof(ParamRange, extraSize) == 4, "ParamRange::extraSize at 4");
static_assert(offsetof(ParamRange, flag) == 8, "ParamRange byte 8");
static_assert(offsetof(ParamRange, pad9) == 9, "ParamRange bytes 9-11");
static_assert(offsetof(ParamRange, reserved12) == 12, "ParamRange bytes 12-15");
static_assert(offsetof(ParamRange, maximum) == 16, "ParamRange::maximum at 16");
static_assert(offsetof(ParamRange, minimum) == 24, "ParamRange::minimum at 24");

struct ParamLabels {
  int32_t extraKind;      // kParamLabelsExtraKind
  int32_t extraSize;      // 572
  char firstLabel[280];   // "Enabled"
  char secondLabel[284];  // "Disabled"
};
static_assert(sizeof(ParamLabels) == 572, "ParamLabels is 572 bytes");
static_assert(offsetof(ParamLabels, extraKind) == 0, "ParamLabels::extraKind at 0");
static_assert(offsetof(ParamLabels, extraSize) == 4, "ParamLabels::extraSize at 4");
static_assert(offsetof(ParamLabels, firstLabel) == 8, "ParamLabels::firstLabel at 8");
static_assert(offsetof(ParamLabels, secondLabel) == 288, "ParamLabels::secondLabel at 288");

// An int32 product of two int32 lengths or factors: computed in 64 bits and saturated at the
// int32 limits, so that a length the host is sent is never a wrapped one.
constexpr int32_t SaturatedProduct(int32_t a, int32_t b) {
  const int64_t p = int64_t{a} * int64_t{b};
  return p > INT32_MAX ? INT32_MAX : p < INT32_MIN ? INT32_MIN : static_cast<int32_t>(p);
}
