#!/usr/bin/env bash
# Builds the libFuzzer targets (clang -m32 with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs them from the corpus kept in tests/fuzz/corpus. New inputs go to scratch copies; the
# repository's corpus changes only through libFuzzer's merge (-merge=1), never by hand.
#
#   fuzz.sh [SECONDS]                      the bounded run CI makes: each fuzzer in turn, one
#                                          process, SECONDS (default 60) each
#   fuzz.sh --soak MINUTES [--workers W]   every fuzzer at once for MINUTES; W is a number of
#                                          workers for each (default 4) or a list such as
#                                          host=2,dsp=3,parsers=3 (0 leaves one out, and its
#                                          last soak's folder as it was). At the end, per fuzzer:
#                                          executions, coverage of the grown corpus, distinct
#                                          call sequences, crashes, slow units and peak memory.
#                                          The grown corpora stay in build/fuzz32/soak/NAME/corpus.
#
# The fuzzers: host (a hostile host against the module's interface), dsp (the signal-processing
# primitives) and parsers (the runner's readers of sound files and streams).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

usage() { echo "usage: fuzz.sh [SECONDS] | fuzz.sh --soak MINUTES [--workers N | --workers host=N,dsp=N,parsers=N]" >&2; exit 2; }
number() { [[ "$1" =~ ^[1-9][0-9]*$ ]] || usage; }

fuzzers=(host dsp parsers)
declare -A workers=([host]=4 [dsp]=4 [parsers]=4)
set_workers() {
  if [[ "$1" =~ ^[1-9][0-9]*$ ]]; then
    for name in "${fuzzers[@]}"; do workers[$name]=$1; done
    return
  fi
  local item
  for item in ${1//,/ }; do
    [[ "$item" =~ ^(host|dsp|parsers)=([0-9]+)$ ]] || usage
    workers[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
  done
}

mode=bounded seconds=60
if [ "${1:-}" = "--soak" ]; then
  mode=soak
  [ $# -ge 2 ] || usage
  number "$2"
  seconds=$(( $2 * 60 ))
  shift 2
  while [ $# -gt 0 ]; do
    case "$1" in
      --workers) [ $# -ge 2 ] || usage; set_workers "$2"; shift 2 ;;
      *) usage ;;
    esac
  done
elif [ $# -gt 0 ]; then
  [ $# -eq 1 ] || usage
  number "$1"
  seconds=$1
fi

cmake --preset fuzz32 >/dev/null
# Only the fuzzers that run are built, so that a soak may start beside one still running.
targets=()
for name in "${fuzzers[@]}"; do [ "${workers[$name]}" -gt 0 ] && targets+=(--target "tarvex_fuzz_$name"); done
[ ${#targets[@]} -gt 0 ] || usage
cmake --build --preset fuzz32 -j "$(( $(nproc) > 8 ? 8 : $(nproc) ))" "${targets[@]}"
bin=$root/build/fuzz32/bin
# Allocations a hostile host can ask for (a 2^28-value buffer, say) must fail softly, as the
# module handles a null from the heap.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1
# Every unit must end within the timeout (a longer one is a finding); units beyond the slow-unit
# threshold are kept as slow-unit-* artifacts.
limits=(-rss_limit_mb=4096 -malloc_limit_mb=4096 -timeout=60 -report_slow_units=10)
# The host fuzzer keeps an input for the edges it reaches, not for how often it runs them: with
# hit counts as features, every new length of a loop over taps, partitions or samples was new, and
# a long soak filled its corpus with starts of ever longer filters (after ten minutes it ran at a
# third of its speed) that say nothing new about the host interface. The signal-processing
# layer's own fuzzer keeps the counts.
fuzzer_options() { if [ "$1" = host ]; then echo -use_counters=0; fi; }

if [ "$mode" = bounded ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  status=0
  for name in "${fuzzers[@]}"; do
    mkdir -p "$work/$name" "$work/artifacts-$name"
    cp -r tests/fuzz/corpus/$name/. "$work/$name/" 2>/dev/null || true
    echo "fuzz: tarvex_fuzz_$name for ${seconds}s"
    # shellcheck disable=SC2046
    if ! "$bin/tarvex_fuzz_$name" -max_total_time="$seconds" "${limits[@]}" $(fuzzer_options $name) -print_final_stats=1 \
        -artifact_prefix="$work/artifacts-$name/" "$work/$name" >"$work/$name.log" 2>&1; then
      echo "fuzz: tarvex_fuzz_$name found a failure:"
      grep -E 'ERROR|SUMMARY|runtime error|deadly' "$work/$name.log" | head -20
      for a in "$work/artifacts-$name"/*; do [ -f "$a" ] && { echo "input: $(basename "$a")"; od -An -tx1 "$a" | head -8; }; done
      status=1
    fi
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|DONE|distinct .* sequences' "$work/$name.log" | sed "s/^/fuzz: $name: /" || true
  done
  exit $status
fi

# Soak: every fuzzer at once, each with its workers on one shared corpus. Each worker is a
# process of its own that starts again, on the grown corpus, when a finding ends it, so that one
# crash or timeout does not leave its place idle for the rest of the soak.
soak=$root/build/fuzz32/soak
running=()
for name in "${fuzzers[@]}"; do [ "${workers[$name]}" -gt 0 ] && running+=("$name"); done
[ ${#running[@]} -gt 0 ] || usage
fuzzers=("${running[@]}")
for name in "${fuzzers[@]}"; do
  rm -rf "${soak:?}/$name"
  mkdir -p "$soak/$name/corpus" "$soak/$name/artifacts" "$soak/$name/logs" "$soak/$name/sequences"
  cp -r tests/fuzz/corpus/$name/. "$soak/$name/corpus/" 2>/dev/null || true
done
echo "fuzz: soak of ${seconds}s, workers: host ${workers[host]}, dsp ${workers[dsp]}, parsers ${workers[parsers]}, in $soak"
start=$(date +%s)
deadline=$(( start + seconds ))
worker() {  # NAME INDEX
  local name=$1 index=$2 round=0 left
  while left=$(( deadline - $(date +%s) )); [ "$left" -gt 0 ]; do
    round=$(( round + 1 ))
    # shellcheck disable=SC2046
    TARVEX_FUZZ_SEQUENCES="$soak/$name/sequences" "$bin/tarvex_fuzz_$name" -max_total_time="$left" "${limits[@]}" \
      $(fuzzer_options "$name") -print_final_stats=1 -artifact_prefix="$soak/$name/artifacts/" \
      "$soak/$name/corpus" >"$soak/$name/logs/fuzz-$index-$round.log" 2>&1 || true
  done
}
pids=()
for name in "${fuzzers[@]}"; do
  for (( i = 0; i < ${workers[$name]}; ++i )); do
    worker "$name" "$i" &
    pids+=($!)
  done
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
elapsed=$(( $(date +%s) - start ))

for name in "${fuzzers[@]}"; do
  logs=("$soak/$name/logs"/fuzz-*.log)
  executions=$(cat "${logs[@]}" | awk '/^stat::number_of_executed_units:/ {s += $2} END {print s + 0}')
  peak=$(cat "${logs[@]}" | awk '/^stat::peak_rss_mb:/ {if ($2 + 0 > m) m = $2 + 0} END {print m + 0}')
  sequences=$(cat "$soak/$name/sequences"/*.txt 2>/dev/null | sort -u | wc -l)
  crashes=$(find "$soak/$name/artifacts" -type f ! -name 'slow-unit-*' | wc -l)
  slow=$(find "$soak/$name/artifacts" -type f -name 'slow-unit-*' | wc -l)
  # Coverage of everything the workers kept, measured by one pass over the grown corpus.
  # shellcheck disable=SC2046
  "$bin/tarvex_fuzz_$name" -runs=0 "${limits[@]}" $(fuzzer_options $name) "$soak/$name/corpus" >"$soak/$name/coverage.log" 2>&1 || true
  coverage=$(grep -m1 -E 'INITED|DONE' "$soak/$name/coverage.log" | grep -oE 'cov: [0-9]+ ft: [0-9]+' || echo "cov: ? ft: ?")
  units=$(find "$soak/$name/corpus" -type f | wc -l)
  n=${workers[$name]}
  echo "fuzz: $name: $executions executions in ${elapsed}s, $n workers, $(( executions / (elapsed > 0 ? elapsed : 1) / n )) per second per worker"
  echo "fuzz: $name: $coverage, corpus $units units, $sequences distinct call sequences"
  echo "fuzz: $name: $crashes crashes, $slow slow units (over 10 s), peak memory ${peak} MB per worker"
  [ "$crashes" -eq 0 ] || status=1
done
exit $status
