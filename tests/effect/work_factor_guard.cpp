// Compiled, not run: the settings' largest up factor passes the effect's guard of the engine's
// work buffer; with TARVEX_OTHER_MAX_UP_FACTOR a maximum the engine was not sized for must not.
#include "effect/plugin.h"
#include "ui/settings_limits.h"

#if TARVEX_OTHER_MAX_UP_FACTOR
static_assert(EngineServesUpFactors<kMaxUpFactor + 1>());
#else
static_assert(EngineServesUpFactors<kMaxUpFactor>());
#endif
