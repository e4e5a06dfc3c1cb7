#!/usr/bin/env bash
# tarvex-run -r beside sox on this machine, files in and out: 600 s (or SECONDS) of stereo noise
# with a tone in 32-bit float at each input rate (made by sox itself), then for each pair of rates
# the best of three runs of tarvex-run -r at high (the default) and max, with -j 1 pinned to one
# core and with every core, and of `sox rate` and `rate -v` pinned to the same core. Each time is
# the whole program: reading, converting, writing and, for tarvex-run, the safe commit of the
# output (written beside it, synchronised, read back and renamed). The memory is the largest
# resident size of the run (GNU time's %M).
#
#   runner_rate.sh BINDIR [SECONDS] [CORE]     (default 600 s, core 3)
set -euo pipefail
bin=${1:?usage: runner_rate.sh BINDIR [SECONDS] [CORE]}/tarvex-run
seconds=${2:-600}
core=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pairs="44100:48000 48000:96000 44100:88200 48000:192000 44100:96000 96000:48000 48000:44100"
for rate in $(echo "$pairs" | tr ' ' '\n' | cut -d: -f1 | sort -u); do
  sox -R -n -r "$rate" -c 2 -b 32 -e floating-point "$work/in$rate.wav" synth "$seconds" sine 1000 pinknoise gain -6
done
echo "machine: $(nproc) cores visible; $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); $(date -u +%F)"
echo "$seconds s of stereo 32-bit float in and out; best of three; time in s, memory in MB"
# best NAME COMMAND...: the fastest of three runs, and its memory.
best() {
  local name=$1 t m bt= bm=
  shift
  for _ in 1 2 3; do
    read -r t m < <(/usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1; cat "$work/time")
    if [ -z "$bt" ] || awk "BEGIN {exit !($t < $bt)}"; then bt=$t bm=$m; fi
  done
  printf '  %-24s %7s s %7.1f MB\n' "$name" "$bt" "$(awk "BEGIN {print $bm / 1024}")"
}
for pair in $pairs; do
  in=${pair%:*} out=${pair#*:}
  echo "$in -> $out Hz"
  for quality in high max; do
    best "tarvex-run $quality -j 1" taskset -c "$core" "$bin" -q -j 1 -Q "$quality" -r "$out" "$work/in$in.wav" "$work/out.wav"
    best "tarvex-run $quality, all" "$bin" -q -Q "$quality" -r "$out" "$work/in$in.wav" "$work/out.wav"
  done
  best "sox rate" taskset -c "$core" sox "$work/in$in.wav" "$work/out.wav" rate "$out"
  best "sox rate -v" taskset -c "$core" sox "$work/in$in.wav" "$work/out.wav" rate -v "$out"
done
