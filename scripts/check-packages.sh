#!/usr/bin/env bash
# The two archives, as a user gets them (after `cmake --build --preset linux32 --target package`
# and the same for mingw32): each holds exactly its files (packaging/CMakeLists.txt; the Linux one
# the tree cmake --install makes), both are named with the version of project(VERSION), and they
# work unpacked: the Linux runner finds the module in the tree's lib/tarvex/ and prints that
# version; with WINEPREFIX set, the DLL from the zip passes the version-resource test under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

fail() { echo "check-packages: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/linux32/CMakeCache.txt)
[ -n "$version" ] || fail "no project version in build/linux32/CMakeCache.txt"
windows_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/mingw32/CMakeCache.txt)
[ "$windows_version" = "$version" ] || fail "linux32 is version $version, mingw32 $windows_version"

zip=build/mingw32/tarvex-$version-win32.zip
tgz=build/linux32/tarvex-$version-linux-i686.tar.gz
[ -f "$zip" ] || fail "missing $zip"
[ -f "$tgz" ] || fail "missing $tgz"

# Compares an archive's sorted list of files (its folders left out) with the expected one.
expect_list() {
  local archive=$1 expected=$2 listed
  listed=$(cmake -E tar tf "$archive" | grep -v '/$' | LC_ALL=C sort)
  if [ "$listed" != "$(printf '%s\n' $expected | LC_ALL=C sort)" ]; then
    printf 'check-packages: %s holds:\n%s\nexpected:\n%s\n' "$archive" "$listed" "$(printf '%s\n' $expected)" >&2
    exit 1
  fi
}
expect_list "$zip" "tarvex.dll INSTALL.txt LICENSE README.txt"
folder=tarvex-$version-linux-i686
expect_list "$tgz" "$folder/bin/tarvex-run $folder/bin/tarvex-design $folder/lib/tarvex/libtarvex.so
  $folder/share/doc/tarvex/README.md $folder/share/doc/tarvex/CHANGELOG.md $folder/share/doc/tarvex/LICENSE
  $folder/share/doc/tarvex/README-linux.txt $folder/share/man/man1/tarvex-run.1 $folder/share/man/man1/tarvex-design.1"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && cmake -E tar xf "$root/$tgz" && mkdir win32 && cd win32 && cmake -E tar xf "$root/$zip")

# The unpacked programs, run from elsewhere, with no hint where the module is.
unpacked=$scratch/$folder
for program in tarvex-run tarvex-design; do
  printed=$(cd "$scratch" && "$unpacked/bin/$program" --version)
  [ "$printed" = "$program $version" ] || fail "$program --version printed '$printed', not '$program $version'"
done
(cd "$scratch" && env -u TARVEX_PLUGIN "$unpacked/bin/tarvex-run" --demo demo.wav >/dev/null) ||
  fail "the unpacked tarvex-run could not up-sample the demo with the module in its lib/tarvex/"
# No GPL code in what the Linux archive ships: nothing in it needs FFTW (the bench alone may
# link it), and its LICENSE names every library the programs need beyond the C and C++ ones.
for binary in lib/tarvex/libtarvex.so bin/tarvex-run bin/tarvex-design; do
  needed=$(objdump -p "$unpacked/$binary" | awk '$1 == "NEEDED" { print $2 }')
  if printf '%s\n' "$needed" | grep -qi fftw; then fail "$binary in $tgz needs FFTW: $(echo $needed)"; fi
  for library in $needed; do
    case $library in
      libc.so.* | libm.so.* | libstdc++.so.* | libgcc_s.so.* | libdl.so.* | libpthread.so.* | ld-linux*) ;;
      libsndfile.so.*) grep -q "libsndfile" "$unpacked/share/doc/tarvex/LICENSE" || fail "$folder/share/doc/tarvex/LICENSE does not name libsndfile" ;;
      *) fail "$binary in $tgz needs $library, which $folder/share/doc/tarvex/LICENSE does not cover" ;;
    esac
  done
done
if ldd "$unpacked/bin/tarvex-run" | grep -qi fftw; then fail "the unpacked tarvex-run loads FFTW"; fi
grep -q "^Permission is hereby granted" "$unpacked/share/doc/tarvex/LICENSE" ||
  fail "$folder/share/doc/tarvex/LICENSE lacks the MIT licence"
grep -q "^Tarvex $version " "$unpacked/share/doc/tarvex/README-linux.txt" ||
  fail "$folder/share/doc/tarvex/README-linux.txt does not name version $version"
grep -q "^Tarvex $version " "$scratch/win32/INSTALL.txt" || fail "INSTALL.txt does not name version $version"
grep -q "^Tarvex $version " "$scratch/win32/README.txt" || fail "README.txt does not name version $version"

if [ -n "${WINEPREFIX:-}" ]; then
  TARVEX_PLUGIN=$(winepath -w "$scratch/win32/tarvex.dll" 2>/dev/null) \
    wine build/mingw32/bin/tarvex_version_test.exe --gtest_brief=1 ||
    fail "the DLL from $zip fails the version-resource test"
fi
echo "check-packages: $zip and $tgz hold their files and version $version"
