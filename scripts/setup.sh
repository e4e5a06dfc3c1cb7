#!/usr/bin/env bash
# Installs everything the two targets, their tests, the runner and the benchmarks need, and the
# native 64-bit programs with their Debian package (libsndfile of amd64, dpkg-shlibdeps, lintian,
# debootstrap for the installed-package test), from Debian's packages. Idempotent: a second run
# installs nothing new (a package installed for both architectures is named with its own).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(
  cmake make g++ g++-multilib clang lld
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  wine wine32:i386 fonts-wine xvfb xauth x11-apps imagemagick
  googletest libgtest-dev:i386 libbenchmark-dev:i386
  libsndfile1-dev:i386 libfftw3-dev:i386 sox ffmpeg
  libsoxr-dev:i386 libsamplerate0-dev:i386 libzita-convolver-dev:i386
  libclang-rt-14-dev valgrind
  libmpfr-dev:amd64 libmpfr-dev:i386
  libsndfile1-dev:amd64 dpkg-dev lintian debootstrap file
  chromium
  man-db
)

missing=()
for p in "${packages[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" = "install ok installed" ] || missing+=("$p")
done
if [ "${#missing[@]}" -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${packages[@]}"
echo "setup: installed ${#missing[@]} package(s)"
