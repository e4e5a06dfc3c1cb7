// The host's binary interface: the host callback and its request codes, the PinFormat record
// and the 26-slot operation table, with the calling conventions of
// platform/calling_convention.h. Everything here is laid out for 32-bit addresses, byte for
// byte as the host reads it; every layout is checked below.
// Nothing in this header knows the effect's own classes beyond the forward declaration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/calling_convention.h"

static_assert(sizeof(void*) == 4, "the host interface is a 32-bit interface");

struct TeskEffect;

// The host's function through which every request of the effect reaches it (stdcall: the host
// removes the four words). effect is always the calling object; b is a number or an address.
using HostCallback = int32_t(TARVEX_STDCALL*)(TeskEffect* effect, int32_t code, int32_t a, intptr_t b);

// Request codes. The answer is used only for 2, 3, 11, 129 and 130.
enum HostRequest : int32_t {
  HC_QUERY_INPUTS = 2,          // a, b of QueryInputs; answer returned unchanged
  HC_QUERY_OUTPUTS = 3,         // a, b of QueryOutputs; answer returned unchanged
  HC_SET_INPUT_FORMAT = 6,      // a = input pin, b = PinFormat*: the host takes it as the pin's format
  HC_SET_OUTPUT_FORMAT = 7,     // a = 0, b = PinFormat*: output pin 0's new format
  HC_GET_INPUT_FORMAT = 8,      // a = 0, b = 60 bytes the host fills with input pin 0's format
  HC_GET_OUTPUT_FORMAT = 9,     // a = 0, b = 60 bytes the host fills with output pin 0's format
  HC_GET_BLOCK_LENGTH = 11,     // a = 0, b = 1; answer: host block length in samples
  HC_WRITE_STATE = 13,          // a = 4, b = 4 bytes appended to the saved state
  HC_READ_STATE = 14,           // a = 4, b = 4 bytes filled with the next saved bytes
  HC_ADD_PARAMETER = 27,        // a = 1, b = ParamDescriptor*: publish a parameter
  HC_PARAMETER_CHANGED = 29,    // a = parameter index, b = 0
  HC_SET_PARAMETER_STATE = 30,  // a = 2, b = 300-byte availability record
  HC_GET_INPUT_COUNT = 129,     // answer: number of input pins
  HC_GET_OUTPUT_COUNT = 130,    // answer: number of output pins
  HC_BEGIN_PIN_UPDATE = 131,    // opens a group of requests 6 and 7
  HC_END_PIN_UPDATE = 132,      // closes it
};

// Bits of PinFormat::kindFlags. Bits 0 and 1 are the pin kind, bit 6 the sample format.
enum PinKindFlag : uint32_t {
  PF_VECTOR = 0x1,       // a block of the pin's own length
  PF_PLAY_BUFFER = 0x2,  // the host's play buffer: blocks of the host block length
  PF_DOUBLE64 = 0x40,    // 64-bit IEEE-754 samples
  PF_NO_LENGTH = 0x100,  // as the pin-type parameter: leave the length setting alone
};
constexpr uint32_t PF_KIND_MASK = PF_VECTOR | PF_PLAY_BUFFER;
constexpr uint32_t PF_VECTOR_DOUBLE = PF_VECTOR | PF_DOUBLE64;  // 65

// A pin's format, or with data set, one block handed to Process. Whoever asks the other side to
// fill one provides all 60 bytes.
struct PinFormat {
  double* data;          // per-block record: the first sample; a format record leaves it alone
  uint32_t kindFlags;    // PF_ bits
  uint8_t isInput;       // written by GetPinInfo only
  uint8_t pad9[3];       // never set or read by the effect
  int32_t length;        // block length in samples
  int32_t secondLength;  // equal to length whenever the effect fills it
  uint8_t reserved[40];  // never set or read by the effect
};
static_assert(sizeof(PinFormat) == 60, "PinFormat is 60 bytes");
static_assert(offsetof(PinFormat, data) == 0, "PinFormat::data at 0");
static_assert(offsetof(PinFormat, kindFlags) == 4, "PinFormat::kindFlags at 4");
static_assert(offsetof(PinFormat, isInput) == 8, "PinFormat::isInput at 8");
static_assert(offsetof(PinFormat, pad9) == 9, "PinFormat bytes 9-11");
static_assert(offsetof(PinFormat, length) == 12, "PinFormat::length at 12");
static_assert(offsetof(PinFormat, secondLength) == 16, "PinFormat::secondLength at 16");
static_assert(offsetof(PinFormat, reserved) == 20, "PinFormat::reserved at 20");

// A record with every byte zero: what the effect sends carries nothing in the fields it does
// not set, and a record the host is asked to fill reads as zero where the host leaves it.
inline PinFormat ClearedPinFormat() {
  PinFormat f;
  std::memset(&f, 0, sizeof f);
  return f;
}

using WindowHandle = void*;

// Bit 0 of slot 0's flags word: release the object's memory after destroying it.
constexpr uint32_t kDestroyReleasesMemory = 0x1u;
// Bit 0 of the word Process's runFlags points at: the block is to be processed (the other bits
// are not looked at).
constexpr uint32_t kRunFlagProcess = 0x1u;

// The host-visible table: 26 slots, in table order, each with its calling convention spelled out
// so that no compiler decides slot numbers or conventions. Slot 0 is called as a compiled host
// deletes an object: thiscall, object in ECX, one flags word (bit 0: release the memory) popped
// by the callee. Slots 1-25: stdcall, object first, one word per argument, callee pops all.
// Contract lines: every slot but Process runs on the thread that called LoadEffect (the one that
// owns the object's dialog). Process may run on any thread, but never overlaps Start, Stop or
// another Process of the same object; the Process calls of different objects may run at once,
// as they share nothing that a block writes.
struct EffectTable {
  // 0: destroy the object; flags bit 0 releases its memory. Returns the object's address.
  void*(TARVEX_THISCALL* Destroy)(TeskEffect* self, uint32_t flags);
  // 1: writes the 12-byte effect name.
  void(TARVEX_STDCALL* GetEffectName)(TeskEffect* self, char* effectName);
  // 2: before streaming; designs the filter, acquires the stream's buffers, locks the settings.
  void(TARVEX_STDCALL* Start)(TeskEffect* self);
  // 3: during streaming, one block; records are the host's and valid for the call only. Always 1.
  // Real time on every path (a skipped block included): allocates nothing, takes no lock, makes
  // no system call; its one request is the host block length (11). tarvex_realtime_test holds it.
  int32_t(TARVEX_STDCALL* Process)(TeskEffect* self, PinFormat* const* inputs, PinFormat* const* outputs,
                                   const uint32_t* runFlags);
  // 4: after streaming; releases the stream's buffers, unlocks the settings.
  void(TARVEX_STDCALL* Stop)(TeskEffect* self);
  // 5: writes "UpIn"/"UpOut" into the caller's buffer (at least 6 bytes); result in the low byte.
  bool(TARVEX_STDCALL* GetPinName)(TeskEffect* self, int32_t pinIndex, int32_t direction, char* pinName);
  // 6, 7: the host's pin counts (requests 129, 130).
  int32_t(TARVEX_STDCALL* GetInputCount)(TeskEffect* self);
  int32_t(TARVEX_STDCALL* GetOutputCount)(TeskEffect* self);
  // 8, 9: pin counts (the base forwards requests 2 and 3).
  int32_t(TARVEX_STDCALL* QueryInputs)(TeskEffect* self, int32_t a, int32_t b);
  int32_t(TARVEX_STDCALL* QueryOutputs)(TeskEffect* self, int32_t a, int32_t b);
  // 10: sets parameter index from the host's value; the third word is not looked at.
  void(TARVEX_STDCALL* SetParameter)(TeskEffect* self, int32_t index, const void* value, uint32_t word);
  // 11: writes parameter index into the caller's buffer (60, 4, 4 or 1 bytes); always 0.
  int32_t(TARVEX_STDCALL* GetParameter)(TeskEffect* self, int32_t index, void* value);
  // 12: describes a pin into the caller's record; 0 input, 1 output, -1 no such pin.
  int32_t(TARVEX_STDCALL* GetPinInfo)(TeskEffect* self, int32_t pinIndex, int32_t direction, PinFormat* info);
  // 13: the settings dialog's window, or null.
  WindowHandle(TARVEX_STDCALL* GetWindow)(TeskEffect* self);
  // 14, 15, 16: reserved; fixed results 0, 1, 1.
  int32_t(TARVEX_STDCALL* Reserved14)(TeskEffect* self, uint32_t w1);
  int32_t(TARVEX_STDCALL* Reserved15)(TeskEffect* self, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4, uint32_t w5,
                                      uint32_t w6, uint32_t w7);
  int32_t(TARVEX_STDCALL* Reserved16)(TeskEffect* self, uint32_t w1, uint32_t w2);
  // 17, 18: the 12-byte saved state through requests 13 and 14.
  void(TARVEX_STDCALL* SaveState)(TeskEffect* self);
  void(TARVEX_STDCALL* LoadState)(TeskEffect* self);
  // 19, 20: the host's word on a block length; selector 1 is the length of request 11.
  void(TARVEX_STDCALL* OutputLengthChanged)(TeskEffect* self, int32_t value, int32_t selector);
  void(TARVEX_STDCALL* InputLengthChanged)(TeskEffect* self, int32_t value, int32_t selector);
  // 21: reserved, three words, no result.
  void(TARVEX_STDCALL* Reserved21)(TeskEffect* self, uint32_t w1, uint32_t w2, uint32_t w3);
  // 22: the host changed a pin's format; for pin 0 the format is taken into the settings. Always 0.
  int32_t(TARVEX_STDCALL* PinFormatChanged)(TeskEffect* self, int32_t pin, uint32_t second, const PinFormat* format);
  // 23, 24: reserved; eleven and four words, result 0.
  int32_t(TARVEX_STDCALL* Reserved23)(TeskEffect* self, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4, uint32_t w5,
                                      uint32_t w6, uint32_t w7, uint32_t w8, uint32_t w9, uint32_t w10, uint32_t w11);
  int32_t(TARVEX_STDCALL* Reserved24)(TeskEffect* self, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4);
  // 25: publishes the four parameters (four requests 27).
  void(TARVEX_STDCALL* RegisterParameters)(TeskEffect* self);
};
constexpr int kEffectTableSlots = 26;
static_assert(sizeof(EffectTable) == 4 * kEffectTableSlots, "the table has exactly 26 slots");
static_assert(offsetof(EffectTable, Destroy) == 4 * 0, "slot 0");
static_assert(offsetof(EffectTable, GetEffectName) == 4 * 1, "slot 1");
static_assert(offsetof(EffectTable, Start) == 4 * 2, "slot 2");
static_assert(offsetof(EffectTable, Process) == 4 * 3, "slot 3");
static_assert(offsetof(EffectTable, Stop) == 4 * 4, "slot 4");
static_assert(offsetof(EffectTable, GetPinName) == 4 * 5, "slot 5");
static_assert(offsetof(EffectTable, GetInputCount) == 4 * 6, "slot 6");
static_assert(offsetof(EffectTable, GetOutputCount) == 4 * 7, "slot 7");
static_assert(offsetof(EffectTable, QueryInputs) == 4 * 8, "slot 8");
static_assert(offsetof(EffectTable, QueryOutputs) == 4 * 9, "slot 9");
static_assert(offsetof(EffectTable, SetParameter) == 4 * 10, "slot 10");
static_assert(offsetof(EffectTable, GetParameter) == 4 * 11, "slot 11");
static_assert(offsetof(EffectTable, GetPinInfo) == 4 * 12, "slot 12");
static_assert(offsetof(EffectTable, GetWindow) == 4 * 13, "slot 13");
static_assert(offsetof(EffectTable, Reserved14) == 4 * 14, "slot 14");
static_assert(offsetof(EffectTable, Reserved15) == 4 * 15, "slot 15");
static_assert(offsetof(EffectTable, Reserved16) == 4 * 16, "slot 16");
static_assert(offsetof(EffectTable, SaveState) == 4 * 17, "slot 17");
static_assert(offsetof(EffectTable, LoadState) == 4 * 18, "slot 18");
static_assert(offsetof(EffectTable, OutputLengthChanged) == 4 * 19, "slot 19");
static_assert(offsetof(EffectTable, InputLengthChanged) == 4 * 20, "slot 20");
static_assert(offsetof(EffectTable, Reserved21) == 4 * 21, "slot 21");
static_assert(offsetof(EffectTable, PinFormatChanged) == 4 * 22, "slot 22");
static_assert(offsetof(EffectTable, Reserved23) == 4 * 23, "slot 23");
static_assert(offsetof(EffectTable, Reserved24) == 4 * 24, "slot 24");
static_assert(offsetof(EffectTable, RegisterParameters) == 4 * 25, "slot 25");

// The two exports (stdcall, undecorated names, ordinals 1 and 2).
using LoadEffectFn = TeskEffect*(TARVEX_STDCALL*)(HostCallback callback, int32_t loadArg1, int32_t loadArg2);
using GetInfoEffectFn = void(TARVEX_STDCALL*)(char* effectName, int32_t* kind, uint32_t* capabilities);

constexpr int kEffectNameSize = 12;
constexpr int32_t kEffectKind = 95;
