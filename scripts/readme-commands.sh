#!/usr/bin/env bash
# Runs the README's commands as a newcomer would type them: every fenced block opened with
# ```sh, in the README's order, each as one bash script from the project folder that stops at its
# first failing command. Blocks fenced ```text are synopses and are not run. A line that calls
# scripts/test.sh is left out: this script runs inside it (CI's own test run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

blocks=$(mktemp -d)
trap 'rm -rf "$blocks"' EXIT
awk -v dir="$blocks" '
  /^```/ && inside { inside = 0; close(file); next }
  /^```sh[ \t]*$/ { inside = 1; n++; file = sprintf("%s/%02d.sh", dir, n); printf "" > file; next }
  inside { if ($0 ~ /scripts\/test\.sh/) print "# (left out: " $0 ")" > file; else print > file }
' README.md

count=0
for block in "$blocks"/*.sh; do
  [ -e "$block" ] || break
  count=$((count + 1))
  echo "readme-commands: block $count"
  sed 's/^/  | /' "$block"
  if ! bash -euo pipefail "$block"; then
    echo "readme-commands: block $count of README.md failed" >&2
    exit 1
  fi
done
[ "$count" -gt 0 ] || { echo "readme-commands: no sh blocks found in README.md" >&2; exit 1; }
echo "readme-commands: all $count blocks of README.md ran"
