#!/usr/bin/env bash
# Prepares a private Wine prefix for the Windows tests: created on first use, the null graphics
# driver (real windows and messages without an X server), the Wine fonts copied in so the
# dialog's font resolves, and no debugger on a crash. With --x11 the prefix keeps the X11 driver
# and Wine draws the windows' captions itself (for screenshots on an X server without a window
# manager). Usage: wine-prefix.sh PREFIX [--x11]
set -euo pipefail
prefix=${1:?usage: wine-prefix.sh PREFIX [--x11]}
mode=${2:-}
mkdir -p "$(dirname "$prefix")"
prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")
. "$(dirname "$0")/wine-env.sh"
export WINEPREFIX=$prefix
if [ ! -f "$prefix/.tarvex-ready" ]; then
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  if [ "$mode" = --x11 ]; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
  else
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null /f >/dev/null 2>&1
  fi
  mkdir -p "$prefix/drive_c/windows/Fonts"
  cp -n /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
  wineserver -w
  touch "$prefix/.tarvex-ready"
fi
