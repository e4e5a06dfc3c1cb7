#!/usr/bin/env bash
# The Debian package installed as a user installs it: a clean Debian 12 system (debootstrap's
# minimal base, with man-db to read the page; no i386 architecture) in a chroot, where
#   apt-get install ./tarvex_VERSION_amd64.deb
# must bring libsndfile1 from Debian's own packages; tarvex-run then converts a file (-u 2 and
# -r 48000, the same bytes as the build tree's program gives), `man tarvex-run` shows its page,
# and after `apt-get remove tarvex` no file of the package is left (each path of `dpkg -L` gone,
# or a folder that another package holds).
#   scripts/package-test.sh [BUILD_DIR]      (default build/linux64-run; needs root)
# The base system is kept as a debootstrap tarball in BUILD_DIR/debootstrap/, so that a second
# run downloads only the package's dependencies.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/linux64-run}
mirror=http://deb.debian.org/debian
suite=bookworm

if [ "$(id -u)" -ne 0 ]; then
  echo "package-test: SKIPPED: installing the package into a chroot needs root (debootstrap, chroot, mount)"
  exit 0
fi
shopt -s nullglob
debs=("$build"/tarvex_*_amd64.deb)
if [ "${#debs[@]}" -ne 1 ]; then
  echo "package-test: expected one tarvex_VERSION_amd64.deb in $build (cmake --build --preset linux64-run --target package), found ${#debs[@]}" >&2
  exit 1
fi
deb=${debs[0]}
start=$(date +%s)

cache=$build/debootstrap
tarball=$cache/$suite-minbase.tgz
mkdir -p "$cache"
if [ ! -s "$tarball" ]; then
  echo "package-test: downloading the $suite base system once into $tarball"
  rm -rf "$cache/download"
  debootstrap --variant=minbase --include=man-db --make-tarball="$tarball.part" "$suite" "$cache/download" "$mirror" \
    >"$cache/download.log" 2>&1 || { tail -20 "$cache/download.log" >&2; exit 1; }
  mv "$tarball.part" "$tarball"
  rm -rf "$cache/download"
fi

chroot_dir=$(mktemp -d "$cache/chroot.XXXXXX")
cleanup() {
  if mountpoint -q "$chroot_dir/proc"; then umount "$chroot_dir/proc"; fi
  # Nothing is mounted below it any more: its files only.
  rm -rf --one-file-system "$chroot_dir"
}
trap cleanup EXIT
in_chroot() { chroot "$chroot_dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"; }
fail() { echo "package-test: FAILED: $*" >&2; exit 1; }

debootstrap --variant=minbase --include=man-db --unpack-tarball="$tarball" "$suite" "$chroot_dir" "$mirror" \
  >"$cache/debootstrap.log" 2>&1 || { tail -20 "$cache/debootstrap.log" >&2; fail "debootstrap"; }
mount -t proc proc "$chroot_dir/proc"
cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf"
echo "deb $mirror $suite main" >"$chroot_dir/etc/apt/sources.list"
[ -z "$(in_chroot dpkg --print-foreign-architectures)" ] || fail "the chroot has a foreign architecture"
! in_chroot dpkg-query -W libsndfile1 >/dev/null 2>&1 || fail "libsndfile1 is in the base system already"
echo "package-test: a clean $suite ($(in_chroot dpkg-query -W -f='.\n' | wc -l) packages) in $(( $(date +%s) - start )) s"

in_chroot apt-get update -q >"$cache/apt.log" 2>&1 || { tail -20 "$cache/apt.log" >&2; fail "apt-get update"; }
cp "$deb" "$chroot_dir/tmp/"
name=$(basename "$deb")
in_chroot sh -c "cd /tmp && apt-get install -y -q --no-install-recommends ./$name" >>"$cache/apt.log" 2>&1 ||
  { tail -30 "$cache/apt.log" >&2; fail "apt-get install ./$name"; }
in_chroot dpkg-query -W -f='${Status}\n' libsndfile1 | grep -qx "install ok installed" ||
  fail "apt-get did not bring libsndfile1"
echo "package-test: apt-get install ./$name brought: $(sed -n 's/^Setting up \([^ :]*\).*/\1/p' "$cache/apt.log" | tr '\n' ' ')"
in_chroot dpkg -L tarvex >"$cache/files.txt"

# The programs on the PATH the package gives them, on a file of the host's making.
sox -n -r 44100 -b 16 -c 2 "$chroot_dir/tmp/in.wav" synth 1 sine 440 whitenoise gain -6
for args in "-u 2" "-r 48000"; do
  in_chroot tarvex-run $args /tmp/in.wav /tmp/out.wav 2>"$cache/run.log" || { cat "$cache/run.log" >&2; fail "tarvex-run $args"; }
  head -4 "$cache/run.log" | sed 's/^/    /'
  "$build/bin/tarvex-run" -q $args "$chroot_dir/tmp/in.wav" "$cache/host-out.wav"
  cmp -s "$chroot_dir/tmp/out.wav" "$cache/host-out.wav" || fail "tarvex-run $args: the installed program's bytes differ from the build's"
  rm -f "$chroot_dir/tmp/out.wav" "$cache/host-out.wav"
done
in_chroot tarvex-design --taps 16 --cutoff 0.25 --window hamming >/dev/null || fail "tarvex-design"
page=$(in_chroot man -P cat tarvex-run 2>/dev/null) || fail "man tarvex-run"
grep -q "tarvex-run" <<<"$page" || fail "man tarvex-run shows no page"
echo "package-test: man tarvex-run:"
head -8 <<<"$page" | sed 's/^/    /'

in_chroot apt-get remove -y -q tarvex >>"$cache/apt.log" 2>&1 || { tail -20 "$cache/apt.log" >&2; fail "apt-get remove tarvex"; }
left=()
while IFS= read -r path; do
  [ -n "$path" ] && [ "$path" != "/." ] || continue
  if [ -e "$chroot_dir$path" ] || [ -L "$chroot_dir$path" ]; then
    # A folder stays only when another package holds it.
    if [ -d "$chroot_dir$path" ] && in_chroot dpkg-query -S "$path" >/dev/null 2>&1; then continue; fi
    left+=("$path")
  fi
done <"$cache/files.txt"
[ "${#left[@]}" -eq 0 ] || fail "left after apt-get remove: ${left[*]}"
! in_chroot dpkg-query -W -f='${Status}\n' tarvex 2>/dev/null | grep -q "installed" || fail "dpkg still lists tarvex"
echo "package-test: apt-get remove left none of its $(grep -c . "$cache/files.txt") paths"
echo "package-test: passed in $(( $(date +%s) - start )) s"
