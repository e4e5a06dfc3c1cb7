#!/usr/bin/env bash
# The Debian package as the build makes it (cmake --build --preset linux64-run --target package):
# named tarvex_VERSION_amd64.deb with project(VERSION), holding exactly its files
# (packaging/debian.cmake), its Depends computed from the binaries (so it names libsndfile1 and
# the C and C++ libraries, each with a version), its copyright file in the machine-readable
# format; and lintian finds no error in it. The warnings lintian leaves are counted by tag in
# build/linux64-run/lintian.txt's summary (README, "Installing the programs" says why each stays).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build/linux64-run
fail() { echo "check-deb: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
deb=$build/tarvex_${version}_amd64.deb
[ -f "$deb" ] || fail "missing $deb"

listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | LC_ALL=C sort)
expected=$(printf '%s\n' ./usr/bin/tarvex-run ./usr/bin/tarvex-design ./usr/share/doc/tarvex/README.md \
  ./usr/share/doc/tarvex/changelog.gz ./usr/share/doc/tarvex/copyright ./usr/share/man/man1/tarvex-run.1.gz \
  ./usr/share/man/man1/tarvex-design.1.gz | LC_ALL=C sort)
[ "$listed" = "$expected" ] || fail "$deb holds:"$'\n'"$listed"$'\n'"expected:"$'\n'"$expected"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tarvex ] && [ "$(field Version)" = "$version" ] && [ "$(field Architecture)" = amd64 ] ||
  fail "$deb says Package $(field Package), Version $(field Version), Architecture $(field Architecture)"
depends=$(field Depends)
for library in libsndfile1 libc6 libstdc++6 libgcc-s1; do
  [[ ", $depends" == *", $library (>= "* ]] || fail "Depends lacks $library with a version: $depends"
done
# Unpacked, the programs print the version and need nothing of i386.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
for program in tarvex-run tarvex-design; do
  file -b "$scratch/usr/bin/$program" | grep -q "ELF 64-bit.*x86-64" || fail "$program is not an x86-64 program"
  printed=$("$scratch/usr/bin/$program" --version)
  [ "$printed" = "$program $version" ] || fail "$program --version printed '$printed'"
done
copyright=$scratch/usr/share/doc/tarvex/copyright
head -1 "$copyright" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
  fail "the copyright file is not in the machine-readable format"
grep -q "^Files: \*$" "$copyright" && grep -q "^License: Expat$" "$copyright" &&
  grep -q "^ Permission is hereby granted" "$copyright" || fail "the copyright file does not give the licence"
zcat "$scratch/usr/share/doc/tarvex/changelog.gz" | cmp -s - CHANGELOG.md || fail "changelog.gz is not CHANGELOG.md"

report=$build/lintian.txt
status=0
lintian --fail-on error --pedantic -I "$deb" >"$report" 2>/dev/null || status=$?
if [ "$status" -ne 0 ] || grep -q "^E: " "$report"; then
  grep "^E: " "$report" >&2 || true
  fail "lintian reports an error in $deb (exit status $status; $report)"
fi
echo "check-deb: $deb holds its files, Depends: $depends"
echo "check-deb: lintian: no error; by tag (the full list in $report):"
awk '{ print "  " $1 " " $3 }' "$report" | sort | uniq -c | sort -rn
