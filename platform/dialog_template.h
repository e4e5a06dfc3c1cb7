// A dialog template described in code: the form in which the headless back-end finds a
// module's dialogs among its resources. Positions and sizes are in dialog units and styles
// use the window-style values of platform/messages.h, as in a resource script.
#pragma once

#include <cstdint>

#include "platform/backend.h"

struct DialogItemTemplate {
  platform::ControlKind kind;
  int32_t id;        // -1 for controls that are never reached by ID
  const char* text;  // null: none
  int16_t x, y, cx, cy;
  uint32_t style;  // full style, child and visible bits included
};

struct DialogTemplate {
  int32_t id;
  const char* caption;
  uint32_t style;
  int16_t x, y, cx, cy;
  int16_t pointSize;
  const char* font;
  const DialogItemTemplate* items;
  int32_t itemCount;
};

// A module's resources as the headless back-end reads them.
struct ModuleResources {
  const DialogTemplate* const* dialogs;
  int32_t dialogCount;
};
