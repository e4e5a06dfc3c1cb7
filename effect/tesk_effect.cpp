// The TeskEffect head and the default answer of every slot. Each default is an entry the host
// can reach: stdcall (slot 0 thiscall), realigns the stack, and cannot throw.
#include "effect/tesk_effect.h"

#include <cstring>

// The initialisers follow declaration order, which is also byte order: arg1 lands at byte 24 and
// arg2 at byte 36, with two zeroed host values between them. hostArea is not in the list, so its
// bytes are indeterminate to this code.
TeskEffect::TeskEffect(const EffectTable* t, HostCallback callback, int32_t arg1, int32_t arg2) noexcept
    : table(t),
      hostCallback(callback),
      hostFlag(false),
      loadArg1(arg1),
      hostValue1(0),
      hostValue2(0),
      loadArg2(arg2),
      hostValue3(2) {}

// Without a callback the answer is 0, which a caller cannot tell from a host that answered 0. A
// record passed in b is then left unfilled, which is why PlugIn::Start clears its PinFormat before
// asking for the input format.
int32_t TeskEffect::Request(int32_t code, int32_t a, intptr_t b) noexcept {
  if (hostCallback == nullptr) return 0;
  return hostCallback(this, code, a, b);
}

void WriteEffectName(char* effectName) noexcept {
  static const char kName[kEffectNameSize] = "Tarvex";  // six characters, six zero bytes
  // The fixed-size copy also overwrites old bytes behind the name, which a string copy would leave
  // after the first zero. effectName must be non-null with room for 12 bytes; PlugIn's trampoline
  // tests for null before calling.
  std::memcpy(effectName, kName, kEffectNameSize);
}

namespace {

// Under stdcall the callee removes its arguments, so even a default that ignores them must declare
// the full list. A missing parameter would leave the host's stack pointer wrong after the call.
#define SLOT(ret) TARVEX_STDCALL TARVEX_REALIGN ret

// Slot 0 of the base: the TeskEffect part holds nothing to release. Only memory that the caller
// asks to release is handed back; a bare TeskEffect is built by tests in storage of their own.
void* TARVEX_THISCALL TARVEX_REALIGN BaseDestroy(TeskEffect* self, uint32_t flags) noexcept {
  // The destructor runs separately from the release because the storage may belong to the caller.
  // With bit 0 clear, the memory stays; the returned value is just the address and must not be
  // used as an object once released.
  self->~TeskEffect();
  if (flags & kDestroyReleasesMemory) ::operator delete(static_cast<void*>(self));
  return self;
}
SLOT(void) BaseGetEffectName(TeskEffect*, char*) noexcept {}
SLOT(void) BaseStart(TeskEffect*) noexcept {}
SLOT(int32_t) BaseProcess(TeskEffect*, PinFormat* const*, PinFormat* const*, const uint32_t*) noexcept { return 1; }
SLOT(void) BaseStop(TeskEffect*) noexcept {}
SLOT(bool) BaseGetPinName(TeskEffect*, int32_t, int32_t, char*) noexcept { return false; }
// PlugIn keeps this entry, so its QueryInputs slot, through CallGetInputCount, ends in this
// request. The typed zero picks Request's integer overload, since a bare 0 could also convert to
// the record pointer.
SLOT(int32_t) BaseGetInputCount(TeskEffect* self) noexcept { return self->Request(HC_GET_INPUT_COUNT, 0, intptr_t{0}); }
SLOT(int32_t) BaseGetOutputCount(TeskEffect* self) noexcept {
  return self->Request(HC_GET_OUTPUT_COUNT, 0, intptr_t{0});
}
// Both arguments travel on to the host unchanged, whereas PlugIn's replacement drops them and
// answers with the count.
SLOT(int32_t) BaseQueryInputs(TeskEffect* self, int32_t a, int32_t b) noexcept {
  return self->Request(HC_QUERY_INPUTS, a, intptr_t{b});
}
SLOT(int32_t) BaseQueryOutputs(TeskEffect* self, int32_t a, int32_t b) noexcept {
  return self->Request(HC_QUERY_OUTPUTS, a, intptr_t{b});
}
SLOT(void) BaseSetParameter(TeskEffect*, int32_t, const void*, uint32_t) noexcept {}
// Nothing is written to the value buffer, so the caller's bytes stay as they were.
SLOT(int32_t) BaseGetParameter(TeskEffect*, int32_t, void*) noexcept { return 0; }
SLOT(int32_t) BaseGetPinInfo(TeskEffect*, int32_t, int32_t, PinFormat*) noexcept { return 0; }
SLOT(WindowHandle) BaseGetWindow(TeskEffect*) noexcept { return nullptr; }
SLOT(int32_t) BaseReserved14(TeskEffect*, uint32_t) noexcept { return 0; }
// Eight words including the object, so 32 bytes are removed on return. PlugIn's table inherits
// this answer of 1.
SLOT(int32_t) BaseReserved15(TeskEffect*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                             uint32_t) noexcept {
  return 1;
}
SLOT(int32_t) BaseReserved16(TeskEffect*, uint32_t, uint32_t) noexcept { return 1; }
SLOT(void) BaseSaveState(TeskEffect*) noexcept {}
SLOT(void) BaseLoadState(TeskEffect*) noexcept {}
SLOT(void) BaseOutputLengthChanged(TeskEffect*, int32_t, int32_t) noexcept {}
SLOT(void) BaseInputLengthChanged(TeskEffect*, int32_t, int32_t) noexcept {}
SLOT(void) BaseReserved21(TeskEffect*, uint32_t, uint32_t, uint32_t) noexcept {}
SLOT(int32_t) BasePinFormatChanged(TeskEffect*, int32_t, uint32_t, const PinFormat*) noexcept { return 0; }
SLOT(int32_t) BaseReserved23(TeskEffect*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                             uint32_t, uint32_t, uint32_t, uint32_t) noexcept {
  return 0;
}
SLOT(int32_t) BaseReserved24(TeskEffect*, uint32_t, uint32_t, uint32_t, uint32_t) noexcept { return 0; }
SLOT(void) BaseRegisterParameters(TeskEffect*) noexcept {}

#undef SLOT

}  // namespace

// Entries are matched by position, so their order is the slot order. Swapping two with the same
// signature, such as the input and output counts, would still compile. Holding only function
// addresses, the table is filled before dynamic initialisation, so MakePlugInTable can copy it
// during start-up.
const EffectTable kTeskEffectTable = {
    BaseDestroy,
    BaseGetEffectName,
    BaseStart,
    BaseProcess,
    BaseStop,
    BaseGetPinName,
    BaseGetInputCount,
    BaseGetOutputCount,
    BaseQueryInputs,
    BaseQueryOutputs,
    BaseSetParameter,
    BaseGetParameter,
    BaseGetPinInfo,
    BaseGetWindow,
    BaseReserved14,
    BaseReserved15,
    BaseReserved16,
    BaseSaveState,
    BaseLoadState,
    BaseOutputLengthChanged,
    BaseInputLengthChanged,
    BaseReserved21,
    BasePinFormatChanged,
    BaseReserved23,
    BaseReserved24,
    BaseRegisterParameters,
};
