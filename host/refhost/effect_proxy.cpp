/*
 * Lays out each slot call as raw 32-bit words so that the callee's stack clean-up can be measured.
 * Destroy and CallSlot fill a RawCall, run it and hand the popped count to Check. Mismatches are
 * counted and the latest is described, but EAX is still returned.
 */
#include "host/refhost/effect_proxy.h"

#include <cstring>

#include "host/refhost/raw_call.h"

namespace {
constexpr int32_t kWordBytes = sizeof(uint32_t);  // every argument is one 32-bit word
}  // namespace

int SlotArgumentWords(int slot) {
  // Process, slot 3, lists 3 although four words are pushed, because the object is left out.
  static const int kWords[kEffectTableSlots] = {1, 1, 0, 3, 0, 3, 0, 0, 2, 2, 3,  2, 3,
                                                0, 1, 7, 2, 0, 0, 2, 2, 3, 3, 11, 4, 0};
  return slot >= 0 && slot < kEffectTableSlots ? kWords[slot] : -1;
}

void EffectProxy::Check(int slot, int32_t popped, int32_t expected) {
  if (popped != expected) {
    ++stackErrors;
    lastStackError = "slot " + std::to_string(slot) + " removed " + std::to_string(popped) + " bytes, expected " +
                     std::to_string(expected);
  }
}

uint32_t EffectProxy::Destroy(uint32_t flags) {
  RawCall call;
  std::memset(&call, 0, sizeof call);
  call.fn = reinterpret_cast<const void*>(table()->Destroy);
  call.ecx = Word(effect);
  call.wordCount = 1;
  call.entryAlign = entryAlign;
  call.words[0] = flags;
  tarvex_raw_call(&call);
  Check(0, call.popped, kWordBytes);
  return call.eax;
}

uint32_t EffectProxy::CallSlot(int slot, std::initializer_list<uint32_t> words) {
  RawCall call;
  std::memset(&call, 0, sizeof call);
  // Viewing the table as an array makes slot a direct index, so it must be within range.
  const void* const* slots = reinterpret_cast<const void* const*>(table());
  call.fn = slots[slot];
  call.ecx = 0xDEADBEEFu;  // stdcall slots must not rely on ECX
  call.entryAlign = entryAlign;
  call.words[0] = Word(effect);
  uint32_t n = 1;
  for (uint32_t w : words) {
    // The object takes words[0], leaving room for 15 more; later ones are dropped.
    if (n < 16) call.words[n++] = w;
  }
  call.wordCount = n;
  tarvex_raw_call(&call);
  // For Process, n is 4, so 16 bytes must be gone.
  Check(slot, call.popped, kWordBytes * static_cast<int32_t>(n));
  if (static_cast<int>(words.size()) != SlotArgumentWords(slot)) {
    ++stackErrors;
    lastStackError = "slot " + std::to_string(slot) + " called with the wrong number of words";
  }
  return call.eax;
}
