#!/usr/bin/env bash
# The main job on a fresh machine: installs what is needed, builds the 32-bit Linux module and
# the runner, and up-samples the built-in demo signal into out/demo.wav.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake --preset linux32 >/dev/null
cmake --build --preset linux32 -j "$(( $(nproc) > 8 ? 8 : $(nproc) ))" --target tarvex tarvex-run
mkdir -p out
build/linux32/bin/tarvex-run --demo out/demo.wav "$@"
