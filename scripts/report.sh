#!/usr/bin/env bash
# The effect's measured quality, from the 32-bit Linux runner (tarvex-run --report).
#   bash scripts/report.sh          builds the runner and writes the report at the initial
#                                   settings (up factor 2, 16 taps) into docs/report/, and a
#                                   screenshot of its page, docs/report.png (headless Chromium)
#   bash scripts/report.sh --table  measures several up factors and tap counts and prints a
#                                   Markdown table of image rejection against speed, then the
#                                   runner's quality presets at the conversions 48 -> 96 kHz,
#                                   48 -> 192 kHz and 44.1 -> 48 kHz (up factor 160, every 147th
#                                   output kept)
# BUILD_DIR chooses the build folder (default build/linux32, the linux32 preset's).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${BUILD_DIR:-build/linux32}
jobs=$(( $(nproc) > 8 ? 8 : $(nproc) ))

if [ "$build" = build/linux32 ]; then
  cmake --preset linux32 >/dev/null
else
  cmake -S . -B "$build" --toolchain cmake/linux-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$jobs" --target tarvex tarvex-run >/dev/null
run="$build/bin/tarvex-run"

case "${1:-}" in
  "")
    mkdir -p docs
    "$run" --up 2 --taps 16 --report docs/report
    # The report names the machine's own paths: the page names the module within the tree, and
    # the figures in report.json are for tests.
    rm -f docs/report/report.json
    sed -i "s|$root/||g" docs/report/report.html
    # The whole page as a browser shows it: its height measured first, then the screenshot.
    browser=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
    [ -n "$browser" ] || { echo "report.sh: no chromium for docs/report.png (scripts/setup.sh)" >&2; exit 1; }
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
      --disable-component-update --disable-sync --hide-scrollbars --user-data-dir="$scratch/profile")
    [ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)
    { sed '/<\/body>/,$d' docs/report/report.html
      echo '<script>document.body.insertAdjacentHTML("beforeend", "<pre id=\"height\">" +'
      echo '  document.documentElement.scrollHeight + "</pre>");</script></body></html>'; } >"$scratch/measure.html"
    height=$("$browser" "${flags[@]}" --window-size=940,1000 --dump-dom "file://$scratch/measure.html" 2>/dev/null |
      sed -n 's/.*<pre id="height">\([0-9]*\)<\/pre>.*/\1/p')
    [ -n "$height" ] || { echo "report.sh: the browser did not lay out the page" >&2; exit 1; }
    "$browser" "${flags[@]}" --window-size=940,"$height" --screenshot="$root/docs/report.png" \
      "file://$root/docs/report/report.html" 2>/dev/null
    ;;
  --table)
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    echo "| Up factor | Taps | Passband ripple (dB) | First image band attenuation (dB) | Image rejection, demo (dB) | Group delay (output samples) | Output samples per second (millions) | Real-time factor (stereo, 48 kHz) |"
    echo "|---:|---:|---:|---:|---:|---:|---:|---:|"
    for setting in 2:16 2:32 2:64 2:128 2:256 2:1024 4:64 4:256; do
      up=${setting%:*}
      taps=${setting#*:}
      "$run" --up "$up" --taps "$taps" --report "$scratch/$up-$taps" >/dev/null
      # report.json holds one "key": value per line.
      awk -F': ' '{ gsub(/[",]/, ""); gsub(/^ +/, "", $1); v[$1] = $2 }
        END { printf "| %d | %d | %.3f | %.1f | %.1f | %.1f | %.1f | %.0f |\n", v["up_factor"], v["taps"],
              v["passband_ripple_db"], v["image_attenuation_db"], v["image_rejection_db"], v["group_delay_samples"],
              v["output_samples_per_second"] / 1e6, v["realtime_factor"] }' "$scratch/$up-$taps/report.json"
    done
    echo
    echo "Measured on $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), one thread, demo signal 4 s stereo at 48 kHz."
    echo
    # The presets (tarvex-run --quality) at three conversions. The passband ripple is taken up to
    # 0.9 of the input's Nyquist frequency; the delay is what alignment removes, at the input rate
    # of the conversion; the real-time factor is the effect's on the demo, one thread for both
    # channels (a conversion runs a thread per channel).
    echo "| Preset | Conversion | Up factor | Taps | Passband ripple (dB) | First image band attenuation (dB) | Image rejection, demo (dB) | Delay (ms) | Real-time factor (one thread) |"
    echo "|---|---|---:|---:|---:|---:|---:|---:|---:|"
    for quality in low medium high max; do
      for conversion in "48 -> 96 kHz:2:48000" "48 -> 192 kHz:4:48000" "44.1 -> 48 kHz (160 / 147):160:44100"; do
        name=${conversion%%:*}
        rest=${conversion#*:}
        up=${rest%%:*}
        rate=${rest#*:}
        dir="$scratch/$quality-$up"
        "$run" --up "$up" --quality "$quality" --report "$dir" >/dev/null
        awk -F': ' -v q="$quality" -v name="$name" -v rate="$rate" '{ gsub(/[",]/, ""); gsub(/^ +/, "", $1); v[$1] = $2 }
          END { printf "| %s | %s | %d | %d | %.3f | %.1f | %.1f | %.3f | %.0f |\n", q, name, v["up_factor"], v["taps"],
                v["passband_ripple_db"], v["image_attenuation_db"], v["image_rejection_db"],
                1000 * v["group_delay_samples"] / (rate * v["up_factor"]), v["realtime_factor"] }' "$dir/report.json"
      done
    done
    ;;
  *)
    echo "usage: bash scripts/report.sh [--table]" >&2
    exit 2
    ;;
esac
