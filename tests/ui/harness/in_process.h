// In-process set-up shared by the unit tests of the user interface: the window layer is
// initialised for the test program as the module's entry point initialises it for the module,
// with the module's dialog templates (compiled into the program on Windows, the code table on
// Linux), and a driver for the user's acts on this target.
#pragma once

#include <memory>

#include "tests/ui/harness/ui_driver.h"

// Initialises the window layer once for this program with the module's dialog templates.
void InitUiForTests();
// Points the library's module state at resources without the settings dialog (so that a
// dialog cannot be made), or back at the module's own.
void UseResourcesWithoutDialog(bool without);
std::unique_ptr<UiDriver> MakeTestDriver();
