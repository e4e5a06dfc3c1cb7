// TeskEffect: the part of the effect object that the host knows. Its first word is the address
// of the operation table; the fields after it sit at the byte offsets the host expects (checked
// below). The default answer of every slot lives here too, as the table kTeskEffectTable, from
// which PlugIn's table is derived. No C++ virtual function is declared here: a compiler's own
// virtual table (two slots for a virtual destructor under GCC) must never stand where the host
// looks for its 26 slots.
#pragma once

#include "effect/abi.h"

struct TeskEffect {
  const EffectTable* table;   // byte 0: the host's table of 26 operations
  HostCallback hostCallback;  // byte 4: every request to the host goes through it
  uint8_t hostArea[12];       // bytes 8-19: the host's, never touched
  bool hostFlag;              // byte 20: false at creation
  int32_t loadArg1;           // byte 24: LoadEffect's second argument
  int32_t hostValue1;         // byte 28: 0
  int32_t hostValue2;         // byte 32: 0
  int32_t loadArg2;           // byte 36: LoadEffect's third argument
  int32_t hostValue3;         // byte 40: 2

  // Sets up the head before anything else of the effect is built: table, callback, the two
  // LoadEffect arguments and the host's fixed values; hostArea keeps what the memory held.
  TeskEffect(const EffectTable* table, HostCallback callback, int32_t arg1, int32_t arg2) noexcept;
  TeskEffect(const TeskEffect&) = delete;
  TeskEffect& operator=(const TeskEffect&) = delete;

  // One request to the host, with this object as the callback's first argument.
  int32_t Request(int32_t code, int32_t a, intptr_t b) noexcept;
  int32_t Request(int32_t code, int32_t a, const void* record) noexcept {
    return Request(code, a, reinterpret_cast<intptr_t>(record));
  }
  // The host block length: request 11 with a = 0, b = 1.
  int32_t HostBlockLength() noexcept { return Request(HC_GET_BLOCK_LENGTH, 0, intptr_t{1}); }
  // Calls of the effect into its own table, made as the host makes them.
  int32_t CallGetInputCount() noexcept { return table->GetInputCount(this); }
  int32_t CallGetOutputCount() noexcept { return table->GetOutputCount(this); }
};

static_assert(offsetof(TeskEffect, table) == 0, "table address is the object's first word");
static_assert(offsetof(TeskEffect, hostCallback) == 4, "hostCallback at byte 4");
static_assert(offsetof(TeskEffect, hostArea) == 8, "hostArea at bytes 8-19");
static_assert(sizeof(TeskEffect::hostArea) == 12, "hostArea is 12 bytes");
static_assert(offsetof(TeskEffect, hostFlag) == 20, "hostFlag at byte 20");
static_assert(sizeof(TeskEffect::hostFlag) == 1, "hostFlag is one byte");
static_assert(offsetof(TeskEffect, loadArg1) == 24, "loadArg1 at byte 24");
static_assert(offsetof(TeskEffect, hostValue1) == 28, "hostValue1 at byte 28");
static_assert(offsetof(TeskEffect, hostValue2) == 32, "hostValue2 at byte 32");
static_assert(offsetof(TeskEffect, loadArg2) == 36, "loadArg2 at byte 36");
static_assert(offsetof(TeskEffect, hostValue3) == 40, "hostValue3 at byte 40");
static_assert(sizeof(TeskEffect) == 44, "the host-visible head is 44 bytes");

// The base answers of all 26 slots. A TeskEffect made with this table answers as the host's
// base class does; PlugIn copies it and replaces its own slots.
extern const EffectTable kTeskEffectTable;

// Writes "Tarvex" and six zero bytes: exactly 12 bytes. GetInfoEffect writes the name first,
// before the kind and the capabilities; GetEffectName writes only the name.
void WriteEffectName(char* effectName) noexcept;
