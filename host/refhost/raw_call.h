// A call into the module made word by word, as a compiled host makes it: the words pushed last
// to first, ECX loaded (thiscall), and the stack entered with a chosen alignment. It records
// what came back and how many bytes the callee removed.
#pragma once

#include <cstddef>
#include <cstdint>

struct RawCall {
  const void* fn;       // 0: the function to call
  uint32_t ecx;         // 4: ECX at entry (the object for thiscall)
  uint32_t wordCount;   // 8: how many of words[] are pushed
  uint32_t entryAlign;  // 12: ESP mod 16 at the callee's first instruction (12 is what GCC assumes)
  uint32_t words[16];   // 16: words[0] is pushed last, so it is the first argument
  uint32_t eax;         // 80: EAX after the call
  uint32_t edx;         // 84: EDX after the call
  int32_t popped;       // 88: bytes the callee removed from the stack
};
static_assert(offsetof(RawCall, fn) == 0 && offsetof(RawCall, ecx) == 4 && offsetof(RawCall, wordCount) == 8 &&
                  offsetof(RawCall, entryAlign) == 12 && offsetof(RawCall, words) == 16 &&
                  offsetof(RawCall, eax) == 80 && offsetof(RawCall, edx) == 84 && offsetof(RawCall, popped) == 88,
              "the assembly helper reads these offsets");

extern "C" void tarvex_raw_call(RawCall* call) __asm__("tarvex_raw_call");
