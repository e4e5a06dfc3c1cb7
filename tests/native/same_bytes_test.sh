#!/usr/bin/env bash
# The native tarvex-run (the effect computed in-process) against the 32-bit one (the module loaded
# and driven as its host drives it): the same output bytes for the same settings and input, on
# files of several shapes, at every preset for the up factor and for 44.1 -> 48 and 48 -> 96 kHz,
# across block lengths and threads; the same saved state both ways, and a state saved by either
# loaded by the other. --plugin is refused by the native program in one line.
#   same_bytes_test.sh NATIVE_RUN REFERENCE_RUN SOX
set -euo pipefail
native=$1 reference=$2 sox=$3
if [ -z "$reference" ] || [ ! -x "$reference" ]; then
  echo "SKIP: no 32-bit tarvex-run to compare with (${reference:-TARVEX_REFERENCE_RUN unset}); build the linux32 preset"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
cases=0

"$sox" -n -r 44100 -b 16 -c 2 "$work/a44.wav" synth 1.5 sine 440 whitenoise gain -3
"$sox" -n -r 48000 -b 24 -c 1 "$work/m48.wav" synth 1.2 sine 300:9000 gain -2
"$sox" -n -r 22050 -e floating-point -b 32 -c 6 "$work/s22.wav" synth 0.5 sine 100 sine 200 sine 300 sine 400 \
  whitenoise pinknoise gain -6
"$sox" -n -r 8000 -b 16 -c 1 "$work/short.wav" synth 0.002 whitenoise

# compare NAME IN ARGS...: both programs on IN with ARGS; the outputs' bytes must be equal.
compare() {
  local name=$1 in=$2
  shift 2
  cases=$((cases + 1))
  local out64=$work/$name.native.wav out32=$work/$name.reference.wav
  if ! "$native" -q "$@" "$in" "$out64" 2>"$work/err64"; then
    echo "FAIL $name: the native tarvex-run failed: $(cat "$work/err64")"
    failures=$((failures + 1))
    return
  fi
  if ! "$reference" -q "$@" "$in" "$out32" 2>"$work/err32"; then
    echo "FAIL $name: the 32-bit tarvex-run failed: $(cat "$work/err32")"
    failures=$((failures + 1))
    return
  fi
  if cmp -s "$out64" "$out32"; then
    echo "ok   $name ($(stat -c %s "$out64") bytes)"
  else
    echo "FAIL $name: the outputs differ ($(cmp "$out64" "$out32" 2>&1 | head -1))"
    failures=$((failures + 1))
  fi
}

compare default "$work/a44.wav"
for q in low medium high max; do
  compare "up3-$q" "$work/a44.wav" -u 3 -Q "$q"
  compare "44k-48k-$q" "$work/a44.wav" -r 48000 -Q "$q"
  compare "48k-96k-$q" "$work/m48.wav" -r 96000 -Q "$q"
done
compare up200-taps4096 "$work/m48.wav" -u 200 -T 4096
compare six-channels-block7-j3 "$work/s22.wav" -u 5 -T 101 --block 7 -j 3
compare six-channels-f64-noalign "$work/s22.wav" -u 4 -T 16384 --block 64 -b f64 --no-align
compare shorter-than-a-block "$work/short.wav" -u 16 -T 1024 -b 16 --dither

# The saved state: the same 12 bytes from both (after the settings alone, and after a loaded
# state whose output conversion is on, kept with its up factor or cleared by a new one), and a
# state from one loaded by the other.
printf '\003\000\000\000\000\001\000\000\001\000\000\000' >"$work/odd-state"
# same_state NAME ARGS...: the states both programs save with ARGS must be the same bytes.
same_state() {
  local name=$1
  shift
  cases=$((cases + 1))
  "$native" -q "$@" --save-state "$work/$name.state64" "$work/m48.wav" "$work/$name.run64.wav"
  "$reference" -q "$@" --save-state "$work/$name.state32" "$work/m48.wav" "$work/$name.run32.wav"
  if cmp -s "$work/$name.state64" "$work/$name.state32"; then
    echo "ok   saved state $name ($(od -An -tx1 "$work/$name.state64" | tr -s ' '))"
  else
    echo "FAIL saved state $name: $(od -An -tx1 "$work/$name.state64") against $(od -An -tx1 "$work/$name.state32")"
    failures=$((failures + 1))
  fi
}
same_state settings -u 7 -T 255
same_state loaded --load-state "$work/odd-state" -T 33
same_state loaded-new-up --load-state "$work/odd-state" -u 5
compare loaded-native-state "$work/a44.wav" --load-state "$work/settings.state64"
compare loaded-reference-state "$work/a44.wav" --load-state "$work/settings.state32"
compare loaded-state-then-taps "$work/a44.wav" --load-state "$work/odd-state" -T 33
printf '\000\001\000\000\020\000\000\000\000\000\000\000' >"$work/bad-state"
cases=$((cases + 1))
if "$native" -q --load-state "$work/bad-state" "$work/a44.wav" "$work/bad.wav" 2>"$work/bad64"; then
  echo "FAIL a state holding up factor 256: accepted"
  failures=$((failures + 1))
else
  "$reference" -q --load-state "$work/bad-state" "$work/a44.wav" "$work/bad.wav" 2>"$work/bad32" || true
  if cmp -s "$work/bad64" "$work/bad32"; then
    echo "ok   a state holding up factor 256: the same refusal ($(cat "$work/bad64"))"
  else
    echo "FAIL a state holding up factor 256: '$(cat "$work/bad64")' against '$(cat "$work/bad32")'"
    failures=$((failures + 1))
  fi
fi

# --plugin: refused in one line, nothing written.
cases=$((cases + 1))
if "$native" -q --plugin "$work/libtarvex.so" "$work/a44.wav" "$work/plugin.wav" 2>"$work/plugin-err"; then
  echo "FAIL --plugin: accepted by the native program"
  failures=$((failures + 1))
elif [ "$(wc -l <"$work/plugin-err")" -ne 1 ] || ! grep -q -- "--plugin" "$work/plugin-err" || [ -e "$work/plugin.wav" ]; then
  echo "FAIL --plugin: not one line naming it, or OUT written: $(cat "$work/plugin-err")"
  failures=$((failures + 1))
else
  echo "ok   --plugin refused: $(cat "$work/plugin-err")"
fi

echo "$((cases - failures)) of $cases cases agree"
[ "$failures" -eq 0 ]
