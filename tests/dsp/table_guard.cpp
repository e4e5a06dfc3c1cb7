// Compiled, not run: an implementation table with one entry per variant compiles; with
// TARVEX_EXTRA_ROW it has one too many and the table guard must reject it.
#include <iterator>

#include "dsp/dsp_internal.h"

namespace {

using FreeFn = DspStatus (*)(FirState*);
const FreeFn kRows[] = {
    FreeFirStateGeneric,
    FreeFirStateGeneric,
    FreeFirStateGeneric,
#if TARVEX_EXTRA_ROW
    FreeFirStateGeneric,
#endif
};
static_assert(VariantTableRows<std::size(kRows)>());

}  // namespace

DspStatus TableGuardProbe(FirState* state) { return kRows[0](state); }
