// Typed calls of every slot of an effect's table, made through tarvex_raw_call exactly as a
// compiled host makes them, each checked for the number of bytes the callee removed. With
// entryAlign 4 (or 0, 8) the slot is entered on a stack that is only 4-byte aligned.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "effect/abi.h"

class EffectProxy {
 public:
  explicit EffectProxy(TeskEffect* effect, uint32_t entryAlign = 12) : effect(effect), entryAlign(entryAlign) {}

  TeskEffect* effect;
  uint32_t entryAlign;  // ESP mod 16 at the callee's first instruction
  int stackErrors = 0;  // calls that did not remove exactly their own words
  std::string lastStackError;

  const EffectTable* table() const { return *reinterpret_cast<const EffectTable* const*>(effect); }

  // Slot 0 (thiscall, one flags word). Returns EAX.
  uint32_t Destroy(uint32_t flags = kDestroyReleasesMemory);
  // Slots 1-25 (stdcall): the object, then the words. Returns EAX.
  uint32_t CallSlot(int slot, std::initializer_list<uint32_t> words);

  void GetEffectName(char* name) { CallSlot(1, {Word(name)}); }
  void Start() { CallSlot(2, {}); }
  int32_t Process(PinFormat* const* inputs, PinFormat* const* outputs, const uint32_t* runFlags) {
    return static_cast<int32_t>(CallSlot(3, {Word(inputs), Word(outputs), Word(runFlags)}));
  }
  void Stop() { CallSlot(4, {}); }
  bool GetPinName(int32_t pin, int32_t direction, char* name) {
    return (CallSlot(5, {Word(pin), Word(direction), Word(name)}) & 0xFFu) != 0;
  }
  int32_t GetInputCount() { return static_cast<int32_t>(CallSlot(6, {})); }
  int32_t GetOutputCount() { return static_cast<int32_t>(CallSlot(7, {})); }
  int32_t QueryInputs(int32_t a, int32_t b) { return static_cast<int32_t>(CallSlot(8, {Word(a), Word(b)})); }
  int32_t QueryOutputs(int32_t a, int32_t b) { return static_cast<int32_t>(CallSlot(9, {Word(a), Word(b)})); }
  void SetParameter(int32_t index, const void* value, uint32_t word = 0) {
    CallSlot(10, {Word(index), Word(value), word});
  }
  int32_t GetParameter(int32_t index, void* value) {
    return static_cast<int32_t>(CallSlot(11, {Word(index), Word(value)}));
  }
  int32_t GetPinInfo(int32_t pin, int32_t direction, PinFormat* info) {
    return static_cast<int32_t>(CallSlot(12, {Word(pin), Word(direction), Word(info)}));
  }
  WindowHandle GetWindow() { return reinterpret_cast<WindowHandle>(static_cast<uintptr_t>(CallSlot(13, {}))); }
  int32_t Reserved14(uint32_t w) { return static_cast<int32_t>(CallSlot(14, {w})); }
  int32_t Reserved15() { return static_cast<int32_t>(CallSlot(15, {1, 2, 3, 4, 5, 6, 7})); }
  int32_t Reserved16() { return static_cast<int32_t>(CallSlot(16, {1, 2})); }
  void SaveState() { CallSlot(17, {}); }
  void LoadState() { CallSlot(18, {}); }
  void OutputLengthChanged(int32_t value, int32_t selector) { CallSlot(19, {Word(value), Word(selector)}); }
  void InputLengthChanged(int32_t value, int32_t selector) { CallSlot(20, {Word(value), Word(selector)}); }
  void Reserved21() { CallSlot(21, {1, 2, 3}); }
  int32_t PinFormatChanged(int32_t pin, uint32_t second, const PinFormat* format) {
    return static_cast<int32_t>(CallSlot(22, {Word(pin), second, Word(format)}));
  }
  int32_t Reserved23() { return static_cast<int32_t>(CallSlot(23, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})); }
  int32_t Reserved24() { return static_cast<int32_t>(CallSlot(24, {1, 2, 3, 4})); }
  void RegisterParameters() { CallSlot(25, {}); }

  static uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
  static uint32_t Word(int32_t v) { return static_cast<uint32_t>(v); }

 private:
  void Check(int slot, int32_t popped, int32_t expected);
};

// Number of argument words of each slot after the object (slot 0: its flags word).
int SlotArgumentWords(int slot);
