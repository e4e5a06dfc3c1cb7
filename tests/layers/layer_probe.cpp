// A file of one layer that includes its own and lower layers' headers and, with
// TARVEX_PROBE_HEADER (an include name in angle brackets), one more header: compiled with
// exactly the include path its layer's target gives (tests/layers/CMakeLists.txt), it must build
// alone and must not find a header of a layer it may not reach.
#if defined(TARVEX_PROBE_DSP)
#include "dsp/dsp.h"
#include "dsp/engine.h"
#elif defined(TARVEX_PROBE_PLATFORM)
#include "platform/calling_convention.h"
#include "platform/window.h"
#elif defined(TARVEX_PROBE_UI)
#include "effect/abi.h"
#include "platform/dialog.h"
#include "ui/dialog_plug.h"
#elif defined(TARVEX_PROBE_REFHOST)
#include "host/refhost/effect_proxy.h"
#elif defined(TARVEX_PROBE_RUN_SYSTEM)
#include "host/runner/system/atomic_file.h"
#elif defined(TARVEX_PROBE_RUN_SOUND)
#include "host/runner/sound/input_sound.h"
#include "host/runner/system/atomic_file.h"
#elif defined(TARVEX_PROBE_RUN_EFFECTS)
#include "host/runner/effects/effect_bank.h"
#include "host/runner/system/atomic_file.h"
#elif defined(TARVEX_PROBE_RUN_CONVERT)
#include "host/runner/convert/conversion.h"
#include "host/runner/effects/effect_bank.h"
#include "host/runner/sound/input_sound.h"
#elif defined(TARVEX_PROBE_RUN_REPORT)
#include "host/runner/convert/conversion.h"
#include "host/runner/report/report.h"
#endif
#if defined(TARVEX_PROBE_HEADER)
#include TARVEX_PROBE_HEADER
#endif

int main() { return 0; }
