#!/usr/bin/env bash
# The floating-point rules of the signal-processing layer, read from its compiled code: no x87
# arithmetic (only the loads and stores the 32-bit calling convention uses to return a double), no
# fused multiply-add, and no call into the platform's mathematical library. A failure names the
# instructions or symbols. Usage: check_fp_code.sh ARCHIVE OBJDUMP NM
set -euo pipefail
archive=$1 objdump=$2 nm=$3
status=0

# x87: every mnemonic that starts with f but fld/fst/fstp (any width), fxch, fld1 and fldz.
x87=$("$objdump" -d --no-show-raw-insn "$archive" | awk -F'\t' 'NF >= 2 { split($2, w, " "); print w[1] }' |
  grep -E '^f' | grep -Ev '^(fld[lst]?|fstp?[lst]?|fxch|fld1|fldz)$' | sort | uniq -c || true)
if [ -n "$x87" ]; then
  echo "x87 arithmetic in $archive:"; echo "$x87"; status=1
fi
fused=$("$objdump" -d --no-show-raw-insn "$archive" | grep -Eo 'vf(n?)m(add|sub)[a-z0-9]*' | sort | uniq -c || true)
if [ -n "$fused" ]; then
  echo "fused multiply-adds in $archive:"; echo "$fused"; status=1
fi
libm='(cos|sin|tan|acos|asin|atan|atan2|sincos|sqrt|cbrt|hypot|exp|exp2|expm1|log|log2|log10|log1p|pow|fma|fmod|remainder|rint|lrint|llrint|nearbyint)[fl]?'
calls=$("$nm" -u "$archive" | awk '{ print $NF }' | grep -Ex "_?${libm}" | sort -u || true)
if [ -n "$calls" ]; then
  echo "mathematical library calls in $archive:"; echo "$calls"; status=1
fi
[ "$status" -eq 0 ] && echo "floating-point rules hold in $archive"
exit "$status"
