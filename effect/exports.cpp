// The module's two exports. Names and ordinals come from tarvex.def (Windows) and tarvex.map
// (Linux); nothing else of the module is visible.
#include <cstring>
#include <new>

#include "effect/plugin.h"

extern "C" {

TARVEX_STDCALL TARVEX_REALIGN __attribute__((visibility("default"))) void GetInfoEffect(
    char* effectName, int32_t* kind, uint32_t* capabilities) noexcept {
  // Null pointers are skipped rather than written through.
  if (effectName != nullptr) WriteEffectName(effectName);
  if (kind != nullptr) *kind = kEffectKind;
  if (capabilities != nullptr) {
    capabilities[0] = 1;
    capabilities[1] = 1;
    capabilities[4] = 1;
  }
}

TARVEX_STDCALL TARVEX_REALIGN __attribute__((visibility("default"))) TeskEffect* LoadEffect(HostCallback callback,
                                                                                            int32_t loadArg1,
                                                                                            int32_t loadArg2) noexcept {
  void* memory = ::operator new(sizeof(PlugIn), std::nothrow);
  if (memory == nullptr) return nullptr;
  return new (memory) PlugIn(callback, loadArg1, loadArg2);
}

}  // extern "C"

// The exports convert to the host's types, calling convention included.
[[maybe_unused]] constexpr LoadEffectFn kLoadEffectType = &LoadEffect;
[[maybe_unused]] constexpr GetInfoEffectFn kGetInfoEffectType = &GetInfoEffect;
