#!/usr/bin/env bash
# Takes a screenshot of the settings dialog as the host shows it: the Windows build's DLL is
# loaded by tarvex_show_dialog under Wine on a virtual X server (Xvfb), and the root window is
# saved as a PNG. Wine draws the caption itself (no window manager): a prefix of its own with
# the X11 driver and undecorated windows drawn by Wine, the Wine fonts copied in.
# Usage: scripts/screenshot.sh [BUILD_DIR (build/mingw32)] [OUT (docs/dialog.png)]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/mingw32}" && pwd)
out=${2:-$root/docs/dialog.png}
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
program=$build/bin/tarvex_show_dialog.exe
[ -f "$program" ] || { echo "screenshot: $program not built (cmake --build --preset mingw32)" >&2; exit 1; }

bash "$root/scripts/wine-prefix.sh" "$build/wineprefix-x11" --x11
. "$root/scripts/wine-env.sh"
export WINEPREFIX=$build/wineprefix-x11

work=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
cat >"$work/shot.sh" <<SHOT
#!/usr/bin/env bash
set -euo pipefail
cd "$build/bin"
wine "$program" --input-length 512 --hold 6000 --ready "$work/ready" &
for _ in \$(seq 1 200); do [ -f "$work/ready" ] && break; sleep 0.1; done
[ -f "$work/ready" ] || { echo "screenshot: the dialog did not come up" >&2; exit 1; }
sleep 0.5
xwd -root -silent | /usr/bin/convert xwd:- -crop 330x130+0+0 +repage "$out"
wait
SHOT
chmod +x "$work/shot.sh"
xvfb-run -a -s "-screen 0 400x200x24" "$work/shot.sh"
echo "screenshot: $out"
