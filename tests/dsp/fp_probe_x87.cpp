// Negative control of check_fp_code.sh: built with -mfpmath=387, so that its arithmetic runs on
// the x87 stack, and calling the mathematical library. The check must reject this archive.
#include <cmath>

double FpProbeX87(double a, double b) { return std::cos(a) * b + a / b; }
