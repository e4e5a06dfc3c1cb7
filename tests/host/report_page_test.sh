#!/usr/bin/env bash
# report.html in a real browser: writes the report at several settings, opens each page in
# headless Chromium with a measuring script (browser/page_check.js) added at its end, and fails
# when a picture is missing or empty, a text box overlaps another or runs outside its picture, a
# figure differs from report.json, the page would load anything, or the browser logs an error.
#   report_page_test.sh TARVEX_RUN [--file SOX] [UP:TAPS ...]
#                                  the reports of the demo (default: six settings from
#                                  2:16 to 200:16384); with --file, of a 90 s three-channel
#                                  file that SOX makes (measured in excerpts)
#   report_page_test.sh TARVEX_RUN --measured SOX
#                                  the page's figures against the output of a conversion at the
#                                  same settings, measured in the browser: the delay of the
#                                  output (aligned, --no-align, an even tap count), the image
#                                  attenuation above the input's Nyquist frequency, and the
#                                  spectra of a 90 s file measured in excerpts with a long filter
#                                  (the output's against the input's times the response)
#   report_page_test.sh --page HTML JSON
#                                  checks one page against its figures (prints the problems)
#   report_page_test.sh --self-test
#                                  the check finds every fault of browser/faulty.html
# Exits 77 (skipped) when no Chromium is found; CHROMIUM names another browser binary.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

browser=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
if [ -z "$browser" ]; then
  echo "report_page_test: no chromium on PATH (scripts/setup.sh installs it): skipped"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The flags that keep a headless Chromium off the network and quiet; the sandbox is left on
# except for root, where Chromium refuses to start with it.
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --enable-logging=stderr --v=0)
[ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)

# check_page NAME HTML JSON [OUTPUT]: prints "NAME: ok: ..." or the problems, and returns 1 for
# problems. OUTPUT is a script that defines `output` (a conversion's output, see measure_page).
check_page() {
  local name=$1 html=$2 json=$3 measured=${4:-} work
  work=$(mktemp -d "$scratch/page.XXXXXX")
  {
    sed '/<\/body>/,$d' "$html"
    printf '<script id="page-check-script">\nconst figures = '
    cat "$json"
    printf ';\n'
    [ -z "$measured" ] || cat "$measured"
    cat "$here/browser/page_check.js"
    printf '</script>\n</body>\n</html>\n'
  } >"$work/page.html"
  local status=0
  timeout 120 "$browser" "${flags[@]}" --user-data-dir="$work/profile" --window-size=1000,1200 --dump-dom \
    "file://$work/page.html" >"$work/dom.html" 2>"$work/browser.log" || status=$?
  local result errors
  result=$(sed -n '/<pre id="page-check">/,/<\/pre>/p' "$work/dom.html" | sed 's/<[^>]*>//g')
  # What the page itself logs: console messages and uncaught errors.
  errors=$(grep -E 'INFO:CONSOLE|Uncaught' "$work/browser.log" || true)
  if [ "$status" -ne 0 ] || [ "${result#ok: }" = "$result" ] || [ -n "$errors" ]; then
    echo "$name: FAILED (browser exit $status)"
    [ -z "$result" ] || printf '%s\n' "$result" | sed 's/^/  /'
    [ -z "$errors" ] || printf '%s\n' "$errors" | sed 's/^/  browser: /'
    [ -n "$result" ] || tail -5 "$work/browser.log" | sed 's/^/  browser log: /'
    return 1
  fi
  echo "$name: $result"
}

if [ "${1:-}" = --page ]; then
  check_page "$2" "$2" "$3"
  exit
fi
if [ "${1:-}" = --self-test ]; then
  if found=$(check_page faulty "$here/browser/faulty.html" "$here/browser/faulty.json"); then
    echo "report_page_test: the faulty page passed the check"
    exit 1
  fi
  missed=0
  for fault in "an empty curve" "'input Nyquist' runs outside the picture" "'passband' overlaps 'first image band'" \
    "the page shows '0.124 dB', report.json 0.123" "the page loads" "Uncaught ReferenceError" "only 1 pictures"; do
    if ! grep -qF -- "$fault" <<<"$found"; then
      echo "report_page_test: the check missed: $fault"
      missed=1
    fi
  done
  [ "$missed" -eq 0 ] && echo "report_page_test: the check finds every fault of the faulty page"
  exit "$missed"
fi

run=$1
shift

# measure_page SETTING RATE CHECKS [OPTION] [FILE]: the report at SETTING (UP:TAPS, with OPTION
# such as --no-align, on FILE or the demo) against the output of the conversion at the same
# settings of an impulse of 0.5 at RATE, handed to the page as `output` with the checks to make.
measure_page() {
  local setting=$1 rate=$2 checks=$3 option=${4:-} file=${5:-}
  local up=${setting%:*} taps=${setting#*:} work
  local name="report_page_test: $setting${option:+ $option}${file:+ on ${file##*/}} against its output"
  work=$(mktemp -d "$scratch/measured.XXXXXX")
  # (Called in a list, where set -e does not hold: each step that fails ends the case.)
  "$run" --up "$up" --taps "$taps" $option --report "$work/report" ${file:+"$file"} >/dev/null ||
    { echo "$name: FAILED (the report)"; return 1; }
  # The impulse lands whole inside the output, aligned or not.
  local at=$(( taps / up + 16 ))
  { head -c $(( at * 8 )) /dev/zero; printf '\0\0\0\0\0\0\340\077'; head -c $(( (taps / up + 16) * 8 )) /dev/zero; } \
    >"$work/impulse.f64"
  "$sox" -V1 -t f64 -r "$rate" -c 1 "$work/impulse.f64" -e floating-point -b 64 "$work/impulse.wav" &&
    "$run" -q --up "$up" --taps "$taps" $option -b f64 "$work/impulse.wav" "$work/out.wav" ||
    { echo "$name: FAILED (the conversion)"; return 1; }
  { printf 'const output = { up: %d, impulseAt: %d, amplitude: 0.5, checks: "%s".split(" "), samples: [' \
      "$up" "$at" "$checks"
    "$sox" -V1 "$work/out.wav" -t f64 - | od -An -v -tf8 | tr -s ' \n' ',' | sed 's/^,//; s/,$//'
    printf '] };\n'; } >"$work/output.js"
  check_page "$name" "$work/report/report.html" "$work/report/report.json" "$work/output.js"
}

if [ "${1:-}" = --measured ]; then
  sox=$2
  failed=0
  measure_page 2:97 48000 "delay images" || failed=1
  measure_page 2:97 48000 "delay images" --no-align || failed=1
  measure_page 4:64 48000 "delay images" || failed=1
  "$sox" -V1 -n -r 44100 -c 3 -b 24 "$scratch/own file.wav" synth 90 sine 440 sine 20-20000 pinknoise gain -3
  measure_page 4:16384 44100 "delay images spectra" "" "$scratch/own file.wav" || failed=1
  exit "$failed"
fi

extra=()
if [ "${1:-}" = --file ]; then
  # Tones, a sweep and noise near full scale, 44.1 kHz, 24 bits.
  "$2" -V1 -n -r 44100 -c 3 -b 24 "$scratch/own file.wav" synth 90 sine 440 sine 20-20000 pinknoise gain -3
  extra=("$scratch/own file.wav")
  shift 2
fi
settings=("$@")
[ "${#settings[@]}" -gt 0 ] || settings=(2:16 4:64 2:1024 4:16384 200:16 200:16384)
failed=0
for setting in "${settings[@]}"; do
  up=${setting%:*}
  taps=${setting#*:}
  dir=$scratch/report-$up-$taps
  "$run" --up "$up" --taps "$taps" --report "$dir" ${extra[@]+"${extra[@]}"} >/dev/null
  check_page "report_page_test: $up:$taps${extra[*]+ on ${extra[*]##*/}}" "$dir/report.html" "$dir/report.json" ||
    failed=1
done
exit "$failed"
