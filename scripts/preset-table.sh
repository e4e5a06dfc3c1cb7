#!/usr/bin/env bash
# README.md's table of the converter's presets ("Converting: `--rate`") is measured, not typed:
# tarvex-conv-presets (bench/conv_presets.cpp) measures every preset as `--report -r` does and
# prints the table, which this script puts between the README's two marker comments.
#   scripts/preset-table.sh [TARVEX_CONV_PRESETS]
#       rewrites the table in README.md (default: the linux32 build's program)
#   scripts/preset-table.sh --check TARVEX_CONV_PRESETS [README]
#       exits 1, printing the difference, when README's table is not what the program prints
#       (readme_converter_presets_test)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
begin='<!-- converter-presets: begin (scripts/preset-table.sh writes this table from tarvex-conv-presets) -->'
end='<!-- converter-presets: end -->'

check=0
if [ "${1:-}" = --check ]; then
  check=1
  shift
fi
program=${1:-$root/build/linux32/bin/tarvex-conv-presets}
readme=${2:-$root/README.md}
[ -x "$program" ] || { echo "preset-table: no program $program (build it first)" >&2; exit 2; }
for marker in "$begin" "$end"; do
  [ "$(grep -cxF -- "$marker" "$readme")" -eq 1 ] ||
    { echo "preset-table: $readme must hold the line '$marker' once" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$program" >"$work/table.md"
# README with the lines between the markers replaced by the table.
awk -v begin="$begin" -v end="$end" -v table="$work/table.md" '
  $0 == begin { print; while ((getline line < table) > 0) print line; skip = 1; next }
  $0 == end { skip = 0 }
  !skip { print }
' "$readme" >"$work/README.md"

if [ "$check" -eq 1 ]; then
  if ! diff -u --label "README.md" --label "measured" "$readme" "$work/README.md"; then
    echo "preset-table: README.md's converter preset table is not what tarvex-conv-presets measures;" \
      "bash scripts/preset-table.sh rewrites it" >&2
    exit 1
  fi
  echo "preset-table: README.md's converter preset table is the measured one"
  exit 0
fi
cmp -s "$readme" "$work/README.md" || cp "$work/README.md" "$readme"
echo "preset-table: the table in $readme:"
cat "$work/table.md"
