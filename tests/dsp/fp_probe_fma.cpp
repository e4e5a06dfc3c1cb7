// Negative control of check_fp_code.sh: built for FMA with contraction, so that a * b + c becomes
// one fused multiply-add. The check must reject this archive.
double FpProbeFma(double a, double b, double c) { return a * b + c; }
