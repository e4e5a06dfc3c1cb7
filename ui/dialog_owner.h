// DialogOwner: what the settings dialog needs of the effect that owns it, and nothing more: its
// requests to the host, the host's input pin count, and the two settings the apply routines
// store. The effect implements it; the dialog never sees the effect's own class.
#pragma once

#include <cstdint>

class DialogOwner {
 public:
  // One request to the owner's host (the host callback with the owning effect as its object).
  virtual int32_t Request(int32_t code, int32_t a, intptr_t b) noexcept = 0;
  // The number of input pins, asked as the host asks it (through the effect's table).
  virtual int32_t InputCount() noexcept = 0;
  // The up factor and the tap count, as the engine reads them at the next start.
  virtual int32_t UpFactor() const noexcept = 0;
  virtual void StoreUpFactor(int32_t value) noexcept = 0;
  virtual int32_t TapCount() const noexcept = 0;
  virtual void StoreTapCount(int32_t value) noexcept = 0;

 protected:
  DialogOwner() = default;
  ~DialogOwner() = default;  // never deleted through this interface
  DialogOwner(const DialogOwner&) = delete;
  DialogOwner& operator=(const DialogOwner&) = delete;
};
