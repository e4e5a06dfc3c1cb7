#!/usr/bin/env bash
# cmake --install into a temporary prefix, as a user installs: the tree holds exactly its files
# (GNUInstallDirs: bin/, lib/tarvex/, share/doc/tarvex/, share/man/man1/), the installed runner
# finds the installed module from its own folder (also through a link from another folder, and
# with no TARVEX_PLUGIN), and `man -l` shows both manual pages with every option of --help.
# Usage: install_test.sh BUILD_DIR VERSION MAN
set -euo pipefail
build=$1 version=$2 man=${3:-}

fail() { echo "install_test: $*" >&2; exit 1; }
[ -n "$man" ] && [ -x "$man" ] || fail "man is not installed (scripts/setup.sh installs man-db)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

listed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
expected=$(printf '%s\n' bin/tarvex-run bin/tarvex-design lib/tarvex/libtarvex.so \
  share/doc/tarvex/README.md share/doc/tarvex/CHANGELOG.md share/doc/tarvex/LICENSE \
  share/doc/tarvex/README-linux.txt share/man/man1/tarvex-run.1 share/man/man1/tarvex-design.1 | LC_ALL=C sort)
[ "$listed" = "$expected" ] || fail "the prefix holds:
$listed
expected:
$expected"

for program in tarvex-run tarvex-design; do
  printed=$("$prefix/bin/$program" --version)
  [ "$printed" = "$program $version" ] || fail "$program --version printed '$printed'"
done

# From another folder, with no hint where the module is: directly and through a link, as a
# program linked into a folder on PATH is run.
mkdir "$scratch/elsewhere"
ln -s "$prefix/bin/tarvex-run" "$scratch/elsewhere/tarvex-run"
for runner in "$prefix/bin/tarvex-run" "$scratch/elsewhere/tarvex-run"; do
  summary=$(cd "$scratch/elsewhere" && env -u TARVEX_PLUGIN "$runner" --demo demo.wav 2>&1) ||
    fail "$runner --demo failed: $summary"
  grep -q "from $prefix/bin/../lib/tarvex/libtarvex.so" <<<"$summary" ||
    fail "$runner did not load the installed module: $summary"
  [ -s "$scratch/elsewhere/demo.wav" ] || fail "$runner wrote no demo.wav"
  rm "$scratch/elsewhere/demo.wav"
done

# The pages as man shows them: a NAME line, and every option the program's --help lists.
for program in tarvex-run tarvex-design; do
  page=$prefix/share/man/man1/$program.1
  shown=$(MANWIDTH=100 "$man" -l -P cat "$page" 2>&1) || fail "man -l $page failed: $shown"
  grep -q "^NAME" <<<"$shown" || fail "man -l $page shows no NAME section: $shown"
  grep -qE "^ +$program +- " <<<"$shown" || fail "man -l $page names no '$program - ...': $shown"
  options=$("$prefix/bin/$program" --help | grep -oE '^ {1,5}-[-A-Za-z0-9]+' | tr -d ' ')
  [ -n "$options" ] || fail "$program --help lists no options"
  for option in $options; do
    grep -qF -- "$option" <<<"$shown" || fail "man -l $page does not show $option"
  done
done
echo "install_test: $prefix holds the tree, its runner finds its module, man shows both pages"
