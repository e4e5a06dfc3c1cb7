// PLACEHOLDER (to be replaced with the host parameters and saved state): base answers.
#include "effect/plugin.h"
void PlugIn::RegisterParameters() noexcept {}
void PlugIn::SetParameter(int32_t, const void*) noexcept {}
int32_t PlugIn::GetParameter(int32_t, void*) noexcept { return 0; }
void PlugIn::SaveState() noexcept {}
void PlugIn::LoadState() noexcept {}
void PlugIn::InputLengthChanged(int32_t, int32_t) noexcept {}
int32_t PlugIn::PinFormatChanged(int32_t, const PinFormat*) noexcept { return 0; }
void PlugIn::ApplyPinFormat(const PinFormat*) noexcept {}
void PlugIn::SetUpFactor(int32_t) noexcept {}
void PlugIn::SetFilterTaps(int32_t) noexcept {}
void PlugIn::SetOutputConversion(uint8_t) noexcept {}
