#!/usr/bin/env bash
# The converter beside sox on one core of this machine: makes 600 s of stereo 44.1 kHz noise with
# sox itself (32-bit float and 24-bit), times `sox in.wav out.wav rate 48000` (its default quality)
# and `rate -v` (its highest) on each, best of three, then runs tarvex-bench-resample pinned to the
# same core. sox's times include reading and writing the files; the converter's are its kernel
# alone (the input in memory, as the runner holds it).
#
#   resample_vs_sox.sh BENCH_BINARY [CORE]     (default core 3)
set -euo pipefail
bench=${1:?usage: resample_vs_sox.sh BENCH_BINARY [CORE]}
core=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sox -n -r 44100 -c 2 -b 32 -e floating-point "$work/in_f32.wav" synth 600 pinknoise vol 0.5
sox -n -r 44100 -c 2 -b 24 "$work/in_s24.wav" synth 600 pinknoise vol 0.5
echo "machine: $(nproc) cores visible; $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); sox $(sox --version | awk '{print $NF}')"
for input in in_f32 in_s24; do
  for quality in "" "-v"; do
    best=
    for _ in 1 2 3; do
      t=$( { /usr/bin/time -f %e taskset -c "$core" sox "$work/$input.wav" "$work/out.wav" rate $quality 48000; } 2>&1 | tail -1)
      if [ -z "$best" ] || awk "BEGIN {exit !($t < $best)}"; then best=$t; fi
    done
    printf 'sox %-6s rate %-3s 600 s stereo 44100 -> 48000: %s s\n' "$input" "${quality:--}" "$best"
  done
done
taskset -c "$core" "$bench" --only-main
