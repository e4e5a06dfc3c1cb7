#!/usr/bin/env bash
# Regenerates the golden table tests/golden/hashes.txt: the linux32 build writes it, then the
# linux64 build, the native programs' build (linux64-run, also through the runner's in-process
# bank) and the DLL under Wine are checked against the new file (they must agree: output
# bits do not depend on the target). Run it only for a change that is meant to alter output, and
# say in the commit why the lines changed. Usage: bash scripts/golden.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

for preset in linux32 linux64 linux64-run mingw32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j 4 --target tarvex_golden_test
done
# The 32-bit test also drives the module.
cmake --build --preset linux32 -j 4 --target tarvex
cmake --build --preset mingw32 -j 4 --target tarvex

(cd build/linux32/bin && TARVEX_GOLDEN_WRITE="$root/tests/golden/hashes.txt" ./tarvex_golden_test --gtest_brief=1)

# Configuring copies the new file beside each build's test programs.
for preset in linux32 linux64 linux64-run mingw32; do cmake --preset "$preset" >/dev/null; done
ctest --preset linux32 -R '^tarvex_golden_test$'
ctest --preset linux64 -R '^tarvex_golden_test$'
ctest --preset linux64-run -R '^tarvex_golden_test$'

prefix=$root/build/mingw32/wineprefix
bash scripts/wine-prefix.sh "$prefix"
. scripts/wine-env.sh
export WINEPREFIX=$prefix
trap 'wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true' EXIT
wineserver -p >/dev/null 2>&1
wineboot >/dev/null 2>&1 || true
ctest --preset mingw32 -R '^tarvex_golden_test$'
git --no-pager diff --stat -- tests/golden/hashes.txt
