#!/usr/bin/env bash
# runner_block_rate.sh BINDIR [SECONDS] [REPEATS]: the block rate of tarvex-run at small host
# blocks, where what each call into the effect and each answer of its host costs counts most
# (16 taps at up factor 2, so that the filter itself is cheap). A stereo input of SECONDS
# (default 600) at 44100 Hz is converted at --block 16 and --block 1, on one thread and on two;
# each case runs REPEATS times (default 5) and the fastest run is reported: its wall time, blocks
# per second over both channels, and nanoseconds per block of wall time and of processor time
# (user and system, all threads), the latter less moved by a busy machine. Needs sox and GNU time.
set -eu
bin=$1/tarvex-run
seconds=${2:-600}
repeats=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sox -n -r 44100 -c 2 -b 16 "$work/in.wav" synth "$seconds" sine 1000 pinknoise gain -6
frames=$((seconds * 44100))
printf '%-6s %-8s %8s %14s %10s %10s\n' block threads wall_s blocks_per_s wall_ns cpu_ns
for block in 16 1; do
  for threads in 1 2; do
    best_wall= best_cpu=
    for _ in $(seq "$repeats"); do
      /usr/bin/time -o "$work/time" -f '%e %U %S' \
        "$bin" -q -u 2 -T 16 --block "$block" -j "$threads" "$work/in.wav" "$work/out.wav"
      read -r wall user sys < "$work/time"
      cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')
      best_wall=$(awk -v a="$wall" -v b="${best_wall:-$wall}" 'BEGIN { print a < b ? a : b }')
      best_cpu=$(awk -v a="$cpu" -v b="${best_cpu:-$cpu}" 'BEGIN { print a < b ? a : b }')
    done
    blocks=$(((frames + block - 1) / block * 2))
    awk -v b="$block" -v t="$threads" -v w="$best_wall" -v c="$best_cpu" -v n="$blocks" \
      'BEGIN { printf "%-6d %-8d %8.2f %14.0f %10.1f %10.1f\n", b, t, w, n / w, w * 1e9 / n, c * 1e9 / n }'
  done
done
