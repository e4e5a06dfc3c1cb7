#!/usr/bin/env bash
# Runs the many-threads tests under the thread checkers:
#   DRD (Valgrind) on the 32-bit Linux build: the eight-objects stress through the loaded module
#     and the engine's own threads test. Helgrind cannot: Valgrind 3.19's Helgrind stops on its own
#     assertion at the first pthread_join of any 32-bit program on this system.
#   ThreadSanitizer on the 64-bit signal-processing build: the engine's threads test.
#   DRD on tarvex-run --threads 3 over a six-channel file (two channels per thread), on
#   --threads 6 over three stereo files at once, and on the converter (-r) at --threads 4 over a
#   six-channel file: its time slices on the crew and a round written while the next one runs.
# Valgrind's default suppressions are the only ones (the dynamic linker's lazy binding).
# Usage: threads.sh [BLOCKS]   blocks per stream, default 1000 (the tests alone run 3000 and 2000).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
blocks=${1:-1000}
jobs=$(( $(nproc) > 8 ? 8 : $(nproc) ))
export TARVEX_STRESS_BLOCKS=$blocks

cmake --preset linux32 >/dev/null
cmake --build --preset linux32 -j "$jobs" --target tarvex tarvex-run tarvex_thread_stress_test dsp_engine_threads_test >/dev/null
cmake --preset linux64-tsan >/dev/null
cmake --build --preset linux64-tsan -j "$jobs" --target dsp_engine_threads_test >/dev/null

status=0
run() {  # name, command...
  local name=$1; shift
  local log; log=$(mktemp)
  local start=$SECONDS
  if "$@" >"$log" 2>&1; then
    echo "threads: $name: passed, $((SECONDS - start)) s"
  else
    echo "threads: $name: FAILED"
    grep -E -A20 'Conflicting|WARNING: ThreadSanitizer|Failure' "$log" | head -60
    status=1
  fi
  grep -E 'ERROR SUMMARY' "$log" | sed "s/^==[0-9]*== /threads: $name: /" || true
  rm -f "$log"
}
echo "threads: $blocks blocks per stream"
# Fair scheduling: Valgrind runs one thread at a time, and with its default lock the creating
# thread's rounds could hold the streams off for minutes (10 s to 450 s for the same run).
drd=(valgrind --tool=drd --fair-sched=yes --error-exitcode=3 --exit-on-first-error=no)
run "DRD, linux32, eight objects" "${drd[@]}" build/linux32/bin/tarvex_thread_stress_test --gtest_brief=1
run "DRD, linux32, eight engines" "${drd[@]}" build/linux32/bin/dsp_engine_threads_test --gtest_brief=1
TSAN_OPTIONS=halt_on_error=1:exitcode=3 run "ThreadSanitizer, linux64, eight engines" \
  build/linux64-tsan/bin/dsp_engine_threads_test --gtest_brief=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sox -n -r 48000 -c 6 -b 64 -e floating-point "$work/six.wav" synth 1 whitenoise vol 0.5
run "DRD, linux32, tarvex-run --threads 3, six channels" "${drd[@]}" build/linux32/bin/tarvex-run --threads 3 \
  --taps 64 "$work/six.wav" "$work/out.wav"
sox -n -r 48000 -c 6 -b 16 "$work/six5.wav" synth 5 whitenoise vol 0.5
run "DRD, linux32, tarvex-run -r --threads 4, six channels" "${drd[@]}" build/linux32/bin/tarvex-run --threads 4 \
  -r 44.1k "$work/six5.wav" "$work/out44k.wav"
# Many files at once: three conversions on threads of their own (two threads each, one per
# channel), their objects made, started, stopped and destroyed on the first thread.
for name in a b c; do sox -n -r 44100 -c 2 -b 16 "$work/$name.wav" synth 0.5 pinknoise vol 0.5; done
run "DRD, linux32, tarvex-run --threads 6, three files at once" "${drd[@]}" build/linux32/bin/tarvex-run --threads 6 \
  --taps 64 "$work/a.wav" "$work/b.wav" "$work/c.wav" "$work/batch/"
exit $status
