// The settings dialog's template in code (see settings_template.cpp) and the module's resource
// table that the headless back-end searches.
#pragma once

#include "platform/dialog_template.h"

extern const DialogTemplate kSettingsTemplate;
extern const ModuleResources kModuleResources;
