#!/usr/bin/env bash
# Builds the libFuzzer targets (clang -m32 with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for a bounded time from the corpus kept in tests/fuzz/corpus. New inputs go to
# a scratch copy; the repository's corpus changes only by hand. Usage: fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
cmake --preset fuzz32 >/dev/null
cmake --build --preset fuzz32 -j "$(( $(nproc) > 8 ? 8 : $(nproc) ))"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Allocations a hostile host can ask for (a 2^28-value buffer, say) must fail softly, as the
# module handles a null from the heap.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1
status=0
for name in host dsp; do
  mkdir -p "$work/$name" "$work/artifacts-$name"
  cp -r tests/fuzz/corpus/$name/. "$work/$name/" 2>/dev/null || true
  echo "fuzz: tarvex_fuzz_$name for ${seconds}s"
  if ! build/fuzz32/bin/tarvex_fuzz_$name -max_total_time="$seconds" -rss_limit_mb=4096 -malloc_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$work/artifacts-$name/" "$work/$name" >"$work/$name.log" 2>&1; then
    echo "fuzz: tarvex_fuzz_$name found a failure:"
    grep -E 'ERROR|SUMMARY|runtime error|deadly' "$work/$name.log" | head -20
    for a in "$work/artifacts-$name"/*; do [ -f "$a" ] && { echo "input: $(basename "$a")"; od -An -tx1 "$a" | head -8; }; done
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|DONE|distinct slot sequences' "$work/$name.log" | sed "s/^/fuzz: $name: /" || true
done
exit $status
