#!/usr/bin/env bash
# Installs what is needed, builds every target and runs every test:
#   linux32  the .so, unit and host-interface tests, the runner's tests (natively)
#   linux64  the portable signal-processing layer on a 64-bit build
#   linux64-run  the native 64-bit programs (the effect computed in-process): the runner's tests,
#            the golden table through their bank, their bytes against linux32's; their Debian package,
#            lintian on it, and the package installed into a clean Debian 12 chroot (as root)
#   mingw32  the DLL and its tests under Wine (headless: private prefix, null graphics driver)
#   the many-threads tests under DRD (linux32) and ThreadSanitizer (64-bit DSP build)
# and then checks both archives (cpack) and runs the README's commands as written.
# Exits non-zero on the first failing build or test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(( $(nproc) > 8 ? 8 : $(nproc) ))

bash scripts/setup.sh

step() { printf '\n==== %s\n' "$*"; }

# CI builds the project's own code with warnings as errors (-Wall -Wextra, which it passes).
for preset in linux32 linux64 linux64-run mingw32; do
  step "configure and build: $preset (warnings as errors)"
  cmake --preset "$preset" -DTARVEX_WERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

step "archives: linux32 and mingw32"
for preset in linux32 mingw32; do
  cmake --build --preset "$preset" -j "$jobs" --target package >/dev/null
done

step "tests: linux32"
ctest --preset linux32 -j "$jobs"

step "quality report (pictures into build/report)"
build/linux32/bin/tarvex-run --report build/report

step "tests: linux64 (signal processing)"
ctest --preset linux64 -j "$jobs"

step "tests: linux64-run (native programs: the runner's tests, the golden table through their bank, their bytes against linux32's)"
ctest --preset linux64-run -j "$jobs"

step "Debian package: built, its files, Depends and copyright, lintian (no error)"
cmake --build --preset linux64-run -j "$jobs" --target package >/dev/null
bash scripts/check-deb.sh

step "Debian package installed, used and removed in a clean Debian 12 chroot (root only)"
bash scripts/package-test.sh

step "tests: linux32 with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset linux32-asan -DTARVEX_WERROR=ON >/dev/null
cmake --build --preset linux32-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 ctest --preset linux32-asan -j "$jobs"

step "thread checkers: DRD on linux32, ThreadSanitizer on the 64-bit signal-processing build"
bash scripts/threads.sh "${TARVEX_THREAD_BLOCKS:-1000}"

step "fuzzing (bounded time)"
bash scripts/fuzz.sh "${TARVEX_FUZZ_SECONDS:-60}"

step "tests: mingw32 under Wine"
prefix=$root/build/mingw32/wineprefix
bash scripts/wine-prefix.sh "$prefix"
. scripts/wine-env.sh
export WINEPREFIX=$prefix
# A wineserver keeps the stderr of whoever started it: start it detached so that ctest's pipes
# close when each test ends, and make sure it never outlives this script.
trap 'wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true' EXIT
wineserver -p >/dev/null 2>&1
wineboot >/dev/null 2>&1 || true
ctest --preset mingw32 -j 4

step "archives: file lists, version, the unpacked programs and DLL"
bash scripts/check-packages.sh

step "the README's commands, as written"
bash scripts/readme-commands.sh

step "all test suites passed"
