#!/usr/bin/env bash
# tarvex-run's converter beside sox and ffmpeg on this machine, for seven pairs of rates: time on
# one core and on all, peak memory, and the quality figures of tarvex-conv-quality (THD+N of 1 kHz,
# the worst image or alias of tones near the band's edge, the passband). Writes markdown tables to
# standard output (progress to standard error), for bench/README.md and README.md.
#
#   bench/converters.sh TARVEX_RUN [--quick] [--core N] [--reps R] [--seconds S]
#                       [--pairs IN:OUT,...] [--quality-tool PATH] [--work DIR]
#
# Time: S seconds (600; --quick 60) of stereo pink noise, 32-bit float WAV in and out, made by sox.
# Each converter runs pinned to one core (`taskset -c N`, tarvex-run with `-j 1`; by default the
# core that was idlest over two seconds before the timing starts, as the machine may be shared)
# and unpinned at its own defaults (tarvex-run: a thread per processor). R rounds (3; --quick 1)
# each run every converter once in turn; the fastest of each is kept. Wall time from the shell's
# clock around the command, peak resident memory from /usr/bin/time's %M (the largest of the
# rounds). Files live in DIR (a fresh folder under /dev/shm by default, so that no disk is timed).
#
# Quality: mono 64-bit float WAV in and out (a 32-bit float file alone holds noise at about
# -154 dB, which would hide the converters' own figures), the signals and the method of
# bench/conv_quality.cpp. The figures do not depend on S or R.
#
# tarvex-run counts as the converter only when its summary has a "converter:" line (a runner whose
# -r still renders the plug-in and keeps every M-th output has none): otherwise its rows are marked
# pending.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
usage() {
  echo "usage: bench/converters.sh TARVEX_RUN [--quick] [--core N] [--reps R] [--seconds S]" >&2
  echo "                           [--pairs IN:OUT,...] [--quality-tool PATH] [--work DIR]" >&2
  exit 2
}

tarvex=
quick=0
core=auto
reps=
seconds=
pairs="44100:48000,48000:96000,44100:88200,48000:192000,44100:96000,96000:48000,48000:44100"
qtool="$here/../build/linux32/bin/tarvex-conv-quality"
work=
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --core) core=${2:?}; shift ;;
    --reps) reps=${2:?}; shift ;;
    --seconds) seconds=${2:?}; shift ;;
    --pairs) pairs=${2:?}; shift ;;
    --quality-tool) qtool=${2:?}; shift ;;
    --work) work=${2:?}; shift ;;
    -h|--help) usage ;;
    -*) echo "converters.sh: unknown option $1" >&2; usage ;;
    *) [ -z "$tarvex" ] || usage; tarvex=$1 ;;
  esac
  shift
done
[ -n "$tarvex" ] || usage
if [ "$quick" = 1 ]; then reps=${reps:-1}; seconds=${seconds:-60}; else reps=${reps:-3}; seconds=${seconds:-600}; fi
tarvex=$(readlink -f "$tarvex")
for tool in "$tarvex" "$qtool"; do
  [ -x "$tool" ] || { echo "converters.sh: $tool is not an executable (tarvex-conv-quality: cmake --build --preset linux32 --target tarvex-conv-quality)" >&2; exit 2; }
done
for tool in sox ffmpeg taskset /usr/bin/time sha256sum; do
  command -v "$tool" >/dev/null || { echo "converters.sh: $tool not found (scripts/setup.sh installs it)" >&2; exit 2; }
done

if [ -z "$work" ]; then
  work=$(mktemp -d /dev/shm/converters.XXXXXX 2>/dev/null || mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
log() { echo "converters.sh: $*" >&2; }

# The converters: NAME|LABEL. cmd NAME MODE IN OUT HZ ENC prints nothing; it runs.
converters=(
  "tarvex|tarvex-run (default \`high\`)"
  "tarvex_max|tarvex-run \`-Q max\`"
  "sox|sox \`rate\`"
  "sox_v|sox \`rate -v\`"
  "ffmpeg|ffmpeg default"
  "ffmpeg_soxr|ffmpeg with soxr"
)
# MODE: one (pinned to one core) or all (unpinned). ENC: f32 or f64. wrap: what measures it.
wrap=()
run_converter() {
  local name=$1 mode=$2 in=$3 out=$4 hz=$5 enc=$6
  local pin=() jobs=()
  if [ "$mode" = one ]; then pin=(taskset -c "$core"); jobs=(-j 1); fi
  local soxbits=32 ffcodec=pcm_f32le
  if [ "$enc" = f64 ]; then soxbits=64; ffcodec=pcm_f64le; fi
  case "$name" in
    tarvex) "${wrap[@]}" "${pin[@]}" "$tarvex" -q "${jobs[@]}" -r "$hz" -b "$enc" "$in" "$out" ;;
    tarvex_max) "${wrap[@]}" "${pin[@]}" "$tarvex" -q "${jobs[@]}" -r "$hz" -Q max -b "$enc" "$in" "$out" ;;
    sox) "${wrap[@]}" "${pin[@]}" sox -V1 "$in" -e floating-point -b "$soxbits" "$out" rate "$hz" ;;
    sox_v) "${wrap[@]}" "${pin[@]}" sox -V1 "$in" -e floating-point -b "$soxbits" "$out" rate -v "$hz" ;;
    ffmpeg) "${wrap[@]}" "${pin[@]}" ffmpeg -nostdin -v error -y -i "$in" -af "aresample=$hz" -c:a "$ffcodec" "$out" ;;
    ffmpeg_soxr) "${wrap[@]}" "${pin[@]}" ffmpeg -nostdin -v error -y -i "$in" -af "aresample=$hz:resampler=soxr:precision=28" -c:a "$ffcodec" "$out" ;;
  esac
}

# The machine and the programs.
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
mhz=$(grep -m1 'cpu MHz' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//;s/\..*//')
soxver=$(sox --version | awk '{print $NF}')
ffver=$(ffmpeg -hide_banner -version | head -1 | awk '{print $3}')
tsum=$(sha256sum "$tarvex" | cut -c1-12)
trev=$(git -C "$(dirname "$tarvex")" log -1 --format='%h %cd' --date=format:'%Y-%m-%d %H:%M' 2>/dev/null || echo "not in a git tree")
load0=$(cut -d' ' -f1-3 /proc/loadavg)
# The runner is copied, so that a rebuild while this runs cannot mix two of them in one table
# (--rate loads no plug-in: the program alone converts).
origin=$tarvex
cp "$tarvex" "$work/tarvex-run"
tarvex="$work/tarvex-run"

# The new converter or the old -r?
sox -n -r 44100 -c 1 -b 32 -e floating-point "$work/probe.wav" synth 0.1 sine 1000
if "$tarvex" -r 48000 "$work/probe.wav" "$work/probe48.wav" 2>&1 | grep -q 'converter:'; then
  pending=
else
  pending=" (pending: this -r has no converter)"
  log "$origin: no 'converter:' line in its summary; tarvex-run rows marked pending"
fi
rm -f "$work/probe.wav" "$work/probe48.wav"

declare -A best rss figs
IFS=, read -r -a pairlist <<<"$pairs"

# Quality first: small files, every converter, f64.
for pair in "${pairlist[@]}"; do
  in=${pair%:*}; out=${pair#*:}
  q="$work/q_${in}_${out}"
  mkdir -p "$q/in"
  log "quality $in -> $out: signals"
  mapfile -t signals < <("$qtool" gen "$in" "$out" "$q/in")
  for c in "${converters[@]}"; do
    name=${c%%|*}
    mkdir -p "$q/$name"
    for s in "${signals[@]}"; do
      if ! run_converter "$name" all "$q/in/$s.wav" "$q/$name/$s.wav" "$out" f64 2>"$q/$name/$s.err"; then
        log "$name failed on $in -> $out $s: $(head -c 300 "$q/$name/$s.err")"
      fi
    done
    if f=$("$qtool" measure "$in" "$out" "$q/$name" 2>"$q/$name/measure.err"); then
      figs[$pair,$name]=$f
    else
      figs[$pair,$name]=fail
      log "measure $name $in -> $out: $(head -c 300 "$q/$name/measure.err")"
    fi
    rm -f "$q/$name"/*.wav
  done
  rm -rf "$q"
done

# Time: per input rate one file of S seconds of stereo pink noise, 32-bit float.
declare -A made
for pair in "${pairlist[@]}"; do
  in=${pair%:*}
  if [ -z "${made[$in]:-}" ]; then
    log "time: $seconds s of stereo at $in Hz"
    sox -n -r "$in" -c 2 -b 32 -e floating-point "$work/t_$in.wav" synth "$seconds" pinknoise vol 0.5
    made[$in]=1
  fi
done
if [ "$core" = auto ]; then
  # The core with the most idle time over two seconds (/proc/stat: cpuN user nice system idle ...).
  idle() { awk '/^cpu[0-9]/ {print substr($1, 4), $5}' /proc/stat; }
  a=$(idle); sleep 2; b=$(idle)
  core=$(paste <(echo "$a") <(echo "$b") | awk '{d = $4 - $2; if (!n++ || d > best) {best = d; c = $1}} END {print c}')
  log "one core: $core (the idlest)"
fi
for round in $(seq 1 "$reps"); do
  for pair in "${pairlist[@]}"; do
    in=${pair%:*}; out=${pair#*:}
    log "time: round $round of $reps, $in -> $out"
    for c in "${converters[@]}"; do
      name=${c%%|*}
      for mode in one all; do
        key=$pair,$name,$mode
        t0=$(date +%s%N)
        wrap=(/usr/bin/time -f %M -o "$work/rss")
        if run_converter "$name" "$mode" "$work/t_$in.wav" "$work/t_out.wav" "$out" f32 2>"$work/err"; then
          t1=$(date +%s%N)
          s=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", (b - a) / 1e9}')
          if [ -z "${best[$key]:-}" ] || awk -v x="$s" -v y="${best[$key]}" 'BEGIN {exit !(x < y)}'; then best[$key]=$s; fi
          kb=$(tail -1 "$work/rss")
          if [ -z "${rss[$key]:-}" ] || [ "$kb" -gt "${rss[$key]}" ]; then rss[$key]=$kb; fi
        else
          best[$key]=fail
          log "$name $mode $in -> $out failed: $(head -c 300 "$work/err")"
        fi
        rm -f "$work/t_out.wav"
      done
    done
  done
done
load1=$(cut -d' ' -f1-3 /proc/loadavg)

# Tables.
khz() { awk -v h="$1" -v d="${2:-3}" 'BEGIN {s = sprintf("%." d "f", h / 1000); if (s ~ /\./) {sub(/0+$/, "", s); sub(/\.$/, "", s)}; print s}'; }
# A figure in dB; below -240 dB it is the analysis's own floor (about -250 dB).
db() { awk -v v="$1" 'BEGIN {if (v < -240) print "< -240 dB"; else printf "%.1f dB\n", v}'; }
minus() { sed -E 's/(^|[ (|±])-([0-9])/\1−\2/g'; }
cell_time() { local v=${best[$1]:-}; [ "$v" = fail ] && echo fail || awk -v s="$v" 'BEGIN {printf (s < 10 ? "%.2f s" : "%.1f s"), s}'; }
cell_mb() { local v=${rss[$1]:-}; [ -z "$v" ] && echo "—" || awk -v k="$v" 'BEGIN {printf "%.0f", k / 1024}'; }

echo "## Converters on this machine: tarvex-run -r beside sox and ffmpeg"
echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'); \`nproc\` $(nproc); $cpu, $mhz MHz; $(uname -sr); load average $load0 at the start, $load1 at the end."
echo "sox $soxver; ffmpeg $ffver (Debian); tarvex-run \`$origin\` (sha256 $tsum…, tree at $trev)."
echo "Time: $seconds s of stereo, 32-bit float WAV in and out (files in memory), the best of $reps rounds that"
echo "each run every converter in turn; one core is \`taskset -c $core\` (tarvex-run \`-j 1\`), all cores each program's default"
echo "(tarvex-run: \`-j $(nproc)\`; sox and ffmpeg use one thread for this). Memory: peak RSS, one core / all cores."
echo "Quality: mono 64-bit float WAV in and out; THD+N of 1 kHz at −3 dBFS up to the lower Nyquist"
echo "frequency; worst image or alias: the largest component anywhere in the output for tones at 0.90,"
echo "0.95, 0.99 of the lower Nyquist frequency (and, going down, at 1.01 to 1.9 of it, which must go),"
echo "relative to the tone, with the tone and the spur in kHz; passband: the largest |gain| of 256 tones"
echo "up to 0.90 and up to 0.95 of the lower Nyquist frequency (bench/conv_quality.cpp gives the method)."
echo
for pair in "${pairlist[@]}"; do
  in=${pair%:*}; out=${pair#*:}
  echo "### $(khz "$in") → $(khz "$out") kHz"
  echo
  echo "| converter | one core | all cores | memory MB | THD+N 1 kHz | worst image / alias | passband to 0.90 | to 0.95 |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|"
  for c in "${converters[@]}"; do
    name=${c%%|*}; label=${c#*|}
    case "$name" in tarvex*) label="$label$pending" ;; esac
    f=${figs[$pair,$name]:-fail}
    if [ "$f" = fail ]; then
      qcells="fail | fail | fail | fail"
    else
      IFS=$'\t' read -r thdn worst wtone wspur p90 p95 <<<"$f"
      qcells="$(db "$thdn") | $(db "$worst") ($(khz "$wtone" 2) → $(khz "$wspur" 2)) | ±$(printf %.3f "$p90") dB | ±$(printf %.3f "$p95") dB"
    fi
    echo "| $label | $(cell_time "$pair,$name,one") | $(cell_time "$pair,$name,all") | $(cell_mb "$pair,$name,one") / $(cell_mb "$pair,$name,all") | $qcells |" | minus
  done
  echo
done

# The targets, conversion by conversion.
verdict() { if [ -n "$pending" ]; then echo pending; elif [ "$1" = 1 ]; then echo met; else echo "**not met**"; fi; }
echo "### The targets"
echo
echo "| conversion | default: ≤ −130 dB, ±0.01 dB to 0.90 | max: ≤ −150 dB, ±0.01 dB to 0.95 | one core: default ≤ sox \`rate\` | one core: max ≤ sox \`rate -v\` | all cores: default ≤ ffmpeg default |"
echo "|---|---|---|---|---|---|"
for pair in "${pairlist[@]}"; do
  in=${pair%:*}; out=${pair#*:}
  q() {  # q NAME DB PASSCOLUMN TOL
    local f=${figs[$pair,$1]:-fail}
    [ "$f" = fail ] && { echo 0; return; }
    awk -F'\t' -v db="$2" -v col="$3" -v tol="$4" '{print ($1 <= db && $2 <= db && $col <= tol) ? 1 : 0}' <<<"$f"
  }
  le() {  # le KEY_A KEY_B: best[A] <= best[B]
    local a=${best[$1]:-fail} b=${best[$2]:-fail}
    if [ "$a" = fail ] || [ "$b" = fail ]; then echo 0; else awk -v a="$a" -v b="$b" 'BEGIN {print (a <= b) ? 1 : 0}'; fi
  }
  ratio() { local a=${best[$1]:-fail} b=${best[$2]:-fail}; [ "$a" = fail ] || [ "$b" = fail ] && return; awk -v a="$a" -v b="$b" 'BEGIN {printf " (%.2f×)", a / b}'; }
  echo "| $(khz "$in") → $(khz "$out") | $(verdict "$(q tarvex -130 5 0.01)") | $(verdict "$(q tarvex_max -150 6 0.01)") | $(verdict "$(le "$pair,tarvex,one" "$pair,sox,one")")$(ratio "$pair,tarvex,one" "$pair,sox,one") | $(verdict "$(le "$pair,tarvex_max,one" "$pair,sox_v,one")")$(ratio "$pair,tarvex_max,one" "$pair,sox_v,one") | $(verdict "$(le "$pair,tarvex,all" "$pair,ffmpeg,all")")$(ratio "$pair,tarvex,all" "$pair,ffmpeg,all") |" | minus
done
echo
echo "The ratios are tarvex-run's time over the other's (below 1: tarvex-run is faster)."
now=$(sha256sum "$origin" | cut -c1-12)
[ "$now" = "$tsum" ] || log "note: $origin was rebuilt during the run (sha256 $tsum… then $now…); the tables are of the first"
