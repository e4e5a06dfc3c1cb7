// Compiled by the tests alone (-fsyntax-only): with the layer's flags the floating-point rules
// header is accepted; with -ffast-math, x87 evaluation or a fused multiply-add target it must not
// compile.
#include "dsp/fp_rules.h"

double FpRulesGuardProbe(double a, double b) { return a * b; }
