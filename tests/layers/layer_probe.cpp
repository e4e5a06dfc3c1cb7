// A file of one layer that includes its own and lower layers' headers, and, with
// TARVEX_BACKWARD_INCLUDE, a header of a layer above it: compiled with exactly the include path
// its layer's target gives (tests/layers/CMakeLists.txt), the first must build and the second
// must not find the header.
#if defined(TARVEX_PROBE_PLATFORM)
#include "platform/calling_convention.h"
#include "platform/window.h"
#if defined(TARVEX_BACKWARD_INCLUDE)
#include "ui/dialog_plug.h"
#endif
#elif defined(TARVEX_PROBE_UI)
#include "effect/abi.h"
#include "platform/dialog.h"
#include "ui/dialog_plug.h"
#if defined(TARVEX_BACKWARD_INCLUDE)
#include "effect/plugin.h"
#endif
#endif

int main() { return 0; }
