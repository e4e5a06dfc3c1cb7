#!/usr/bin/env bash
# report.html in a real browser: writes the report at several settings, opens each page in
# headless Chromium with a measuring script (browser/page_check.js) added at its end, and fails
# when a picture is missing or empty, a text box overlaps another or runs outside its picture, a
# figure differs from report.json, the page would load anything, or the browser logs an error.
#   report_page_test.sh TARVEX_RUN [--file SOX] [UP:TAPS ...]
#                                  the reports of the demo (default: six settings from
#                                  2:16 to 200:16384); with --file, of a 90 s three-channel
#                                  file that SOX makes (measured in excerpts)
#   report_page_test.sh TARVEX_RUN --measured SOX [CONV_QUALITY]
#                                  the page's figures against the output of a conversion at the
#                                  same settings, measured in the browser: the delay of the
#                                  output (aligned, --no-align, an even tap count), the image
#                                  attenuation above the input's Nyquist frequency, and the
#                                  spectra of a 90 s file measured in excerpts with a long filter
#                                  (the output's against the input's times the response)
#                                  and the converter's page (--rate) against conversions of an
#                                  impulse and of the tones it names: its delay, its output's
#                                  length, its passband, the loudest image or alias of its tones
#                                  and THD+N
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

# samples_of WAV: the samples of WAV's first channel as a JavaScript list.
samples_of() {
  printf '['
  "$sox" -V1 "$1" -t f64 - remix 1 | od -An -v -tf8 | tr -s ' \n' ',' | sed 's/^,//; s/,$//'
  printf ']'
}

# measure_rate_page IN_RATE RATE QUALITY: the converter's report (--rate) on CONV_QUALITY's
# 1 kHz tone at IN_RATE against conversions at the same settings: of that file (its length and
# THD+N), of an impulse of 0.5 (its delay and passband), and of the tone near the band's edge that
# left the loudest image or alias (CONV_QUALITY's tones are the report's, their phases exact).
measure_rate_page() {
  local in_rate=$1 rate=$2 quality=$3 work
  local name="report_page_test: -r $rate -Q $quality from $in_rate Hz against its output"
  work=$(mktemp -d "$scratch/rate.XXXXXX")
  "$conv_quality" gen "$in_rate" "$rate" "$work" >"$work/signals" || { echo "$name: FAILED (the tones)"; return 1; }
  # The impulse at a multiple of M, where an output falls, well inside the file.
  local a=$in_rate b=$rate t
  while [ "$b" -ne 0 ]; do t=$(( a % b )); a=$b; b=$t; done
  local down=$(( in_rate / a )) up=$(( rate / a ))
  local at=$(( down * ((4096 + down - 1) / down) ))
  { head -c $(( at * 8 )) /dev/zero; printf '\0\0\0\0\0\0\340\077'; head -c $(( at * 8 )) /dev/zero; } >"$work/impulse.f64"
  "$sox" -V1 -t f64 -r "$in_rate" -c 1 "$work/impulse.f64" -e floating-point -b 64 "$work/impulse.wav" &&
    "$run" -r "$rate" -Q "$quality" --report "$work/report" "$work/thd.wav" >/dev/null &&
    "$run" -q -r "$rate" -Q "$quality" -b f64 "$work/impulse.wav" "$work/impulse-out.wav" &&
    "$run" -q -r "$rate" -Q "$quality" -b f64 "$work/thd.wav" "$work/thd-out.wav" ||
    { echo "$name: FAILED (the report or the conversions)"; return 1; }
  # The tone that left the loudest: its place among the edge tones names its file.
  local json=$work/report/report.json worst edge=thd i=0 hz
  worst=$(sed -n 's/^ *"measured_worst_tone_hz": \([0-9.e+-]*\),$/\1/p' "$json")
  for hz in $(sed -n 's/^ *"edge_tones_hz": \[\(.*\)\],$/\1/p' "$json" | tr ',' ' '); do
    [ "$hz" != "$worst" ] || edge=edge$i
    i=$(( i + 1 ))
  done
  [ "$edge" = thd ] || "$run" -q -r "$rate" -Q "$quality" -b f64 "$work/$edge.wav" "$work/$edge-out.wav" ||
    { echo "$name: FAILED (the conversion of $edge)"; return 1; }
  # A tone's outputs: the middle n (the first power of two of 4 s or more at the output rate).
  local n=1024
  while [ "$n" -lt $(( 4 * rate )) ]; do n=$(( n * 2 )); done
  middle() {
    local frames
    frames=$("$sox" --i -s "$1" 2>/dev/null)
    "$sox" -V1 "$1" -t f64 - trim "$(( (frames - n) / 2 ))s" "${n}s" | od -An -v -tf8 | tr -s ' \n' ',' |
      sed 's/^,//; s/,$//'
  }
  { printf 'const output = { job: "rate", up: %d, down: %d, impulseAt: %d, amplitude: 0.5, ' "$up" "$down" "$at"
    printf 'checks: ["delay", "length", "passband", "tones"], frames: %s, samples: [' \
      "$("$sox" --i -s "$work/thd-out.wav" 2>/dev/null)"
    "$sox" -V1 "$work/impulse-out.wav" -t f64 - | od -An -v -tf8 | tr -s ' \n' ',' | sed 's/^,//; s/,$//'
    printf '], tones: [{ figure: "thdn", hz: 1000, amplitude: 0.7079457843841379, samples: ['
    middle "$work/thd-out.wav"
    printf '] }, { figure: "worst", hz: %s, amplitude: 0.7079457843841379, samples: [' "$worst"
    middle "$work/$edge-out.wav"
    printf '] }] };\n'; } >"$work/output.js"
  check_page "$name" "$work/report/report.html" "$work/report/report.json" "$work/output.js"
}

if [ "${1:-}" = --measured ]; then
  sox=$2
  failed=0
  conv_quality=${3:-}
  if [ -n "$conv_quality" ]; then
    measure_rate_page 44100 48000 high || failed=1
    measure_rate_page 48000 44100 low || failed=1
  else
    echo "report_page_test: the converter's page not measured (no tarvex-conv-quality to make its tones)"
  fi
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
