// PlugIn's table: the base table of TeskEffect with PlugIn's own slots put in. Each trampoline
// is an entry the host reaches directly: it has the host's calling convention, realigns the
// stack (the host keeps only 4-byte alignment) and cannot throw (the module is built without
// exceptions and every body is noexcept).
#include <new>

#include "effect/plugin.h"

namespace {

#define SLOT(ret) TARVEX_STDCALL TARVEX_REALIGN ret

PlugIn* Self(TeskEffect* effect) { return static_cast<PlugIn*>(effect); }

// Slot 0, as a compiled host deletes the object: the dialog and its window first, then the
// TeskEffect part; bit 0 of flags releases the memory that LoadEffect obtained.
void* TARVEX_THISCALL TARVEX_REALIGN Destroy(TeskEffect* self, uint32_t flags) noexcept {
  PlugIn* plugIn = Self(self);
  plugIn->~PlugIn();
  if (flags & kDestroyReleasesMemory) ::operator delete(static_cast<void*>(plugIn), std::nothrow);
  return self;
}
// A null buffer or record from the host is never written through: the slot answers as it does
// when there is nothing to write (GetPinInfo: -1; GetParameter: 0, nothing written).
SLOT(void) GetEffectName(TeskEffect*, char* effectName) noexcept {
  if (effectName != nullptr) WriteEffectName(effectName);
}
SLOT(void) Start(TeskEffect* self) noexcept { Self(self)->Start(); }
SLOT(int32_t) Process(TeskEffect* self, PinFormat* const* inputs, PinFormat* const* outputs,
                      const uint32_t* runFlags) noexcept {
  return Self(self)->Process(inputs, outputs, runFlags);
}
SLOT(void) Stop(TeskEffect* self) noexcept { Self(self)->Stop(); }
SLOT(bool) GetPinName(TeskEffect* self, int32_t pinIndex, int32_t direction, char* pinName) noexcept {
  if (pinName == nullptr) return true;
  return Self(self)->GetPinName(pinIndex, direction, pinName);
}
SLOT(int32_t) QueryInputs(TeskEffect* self, int32_t, int32_t) noexcept { return self->CallGetInputCount(); }
SLOT(int32_t) QueryOutputs(TeskEffect* self, int32_t, int32_t) noexcept { return self->CallGetOutputCount(); }
SLOT(void) SetParameter(TeskEffect* self, int32_t index, const void* value, uint32_t) noexcept {
  // Parameter 0 has its own answer to a null record (only the change report).
  if (value == nullptr && index != 0) return;
  Self(self)->SetParameter(index, value);
}
SLOT(int32_t) GetParameter(TeskEffect* self, int32_t index, void* value) noexcept {
  if (value == nullptr) return 0;
  return Self(self)->GetParameter(index, value);
}
SLOT(int32_t) GetPinInfo(TeskEffect* self, int32_t pinIndex, int32_t direction, PinFormat* info) noexcept {
  if (info == nullptr) return -1;
  return Self(self)->GetPinInfo(pinIndex, direction, info);
}
SLOT(WindowHandle) GetWindow(TeskEffect* self) noexcept { return Self(self)->GetWindow(); }
SLOT(void) SaveState(TeskEffect* self) noexcept { Self(self)->SaveState(); }
SLOT(void) LoadState(TeskEffect* self) noexcept { Self(self)->LoadState(); }
SLOT(void) InputLengthChanged(TeskEffect* self, int32_t value, int32_t selector) noexcept {
  Self(self)->InputLengthChanged(value, selector);
}
SLOT(int32_t) PinFormatChanged(TeskEffect* self, int32_t pin, uint32_t, const PinFormat* format) noexcept {
  return Self(self)->PinFormatChanged(pin, format);
}
SLOT(void) RegisterParameters(TeskEffect* self) noexcept { Self(self)->RegisterParameters(); }

#undef SLOT

EffectTable MakePlugInTable() {
  EffectTable t = kTeskEffectTable;
  t.Destroy = Destroy;
  t.GetEffectName = GetEffectName;
  t.Start = Start;
  t.Process = Process;
  t.Stop = Stop;
  t.GetPinName = GetPinName;
  t.QueryInputs = QueryInputs;
  t.QueryOutputs = QueryOutputs;
  t.SetParameter = SetParameter;
  t.GetParameter = GetParameter;
  t.GetPinInfo = GetPinInfo;
  t.GetWindow = GetWindow;
  t.SaveState = SaveState;
  t.LoadState = LoadState;
  t.InputLengthChanged = InputLengthChanged;
  t.PinFormatChanged = PinFormatChanged;
  t.RegisterParameters = RegisterParameters;
  // GetInputCount, GetOutputCount, OutputLengthChanged and the reserved slots keep the base answer.
  return t;
}

}  // namespace

const EffectTable kPlugInTable = MakePlugInTable();
