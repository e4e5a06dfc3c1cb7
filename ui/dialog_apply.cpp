// The apply routines, parameter availability and the settings lock (to come with the settings
// issue; the dialog's events already reach these seams).
#include "ui/dialog_plug.h"

void DialogPlug::ApplySettings() noexcept {}
void DialogPlug::ApplyFilterTaps() noexcept {}
void DialogPlug::ApplyOutputConversion() noexcept {}
void DialogPlug::SetParameterAvailability(int32_t, bool) noexcept {}
void DialogPlug::DisableAllParameters() noexcept {}
void DialogPlug::EnableCoreParameters() noexcept {}
void DialogPlug::RefreshOutputConversion() noexcept {}
void DialogPlug::LockSettings() noexcept {}
void DialogPlug::UnlockSettings() noexcept {}
