// In-process access to the headless back-end's driving interface (for code linked with the
// window layer itself; a program that loaded the module reaches it through a window handle).
#pragma once

#include "platform/headless/headless_driver.h"

const HeadlessOps* HeadlessDriverOps();
