#!/usr/bin/env bash
# tarvex-run on a real full disk: tmpfs mounts of every size up to what the output needs. Needs
# root (to mount them); skipped with a message (exit 77) otherwise.
# Usage: runner_full_disk_test.sh TARVEX_RUN MODULE SOX
set -u
run=$1 module=$2 sox=$3
# The built module to load; none for the native build's runner, which computes the effect itself.
plugin=()
[ -z "$module" ] || plugin=(--plugin "$module")
# For the sanitizer build: the Ogg writer's own leak after a failed write is not the runner's.
export LSAN_OPTIONS=print_suppressions=0:suppressions=$(cd "$(dirname "$0")" && pwd)/lsan_codec_leaks.supp
if [ "$(id -u)" != 0 ]; then
  echo "skipped: mounting a small tmpfs needs root"
  exit 77
fi
work=$(mktemp -d /tmp/tarvex-full-disk-XXXXXX)
small=$work/small
mkdir "$small"
cleanup() {
  umount "$small" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
if ! mount -t tmpfs -o size=64k tmpfs "$small" 2>/dev/null; then
  echo "skipped: this machine lets no tmpfs be mounted here"
  exit 77
fi
umount "$small"

"$sox" -n -r 8000 -c 2 -b 16 "$work/s8k.wav" synth 1 sine 440 sine 1000 || exit 1
failed=0
# For each container, disks from one page to a little more than the output needs, in steps of
# one page: the disk fills at every stage of the run, the closing writes included. A failure must
# be exit 2 with one line, the old output (a placeholder) as it was and nothing else left; a
# success must be a whole file.
for ext in flac ogg wav aiff caf w64 rf64; do
  "$run" "${plugin[@]}" "$work/s8k.wav" "$work/whole.$ext" >/dev/null || exit 1
  need=$(stat -c %s "$work/whole.$ext")
  fails=0 successes=0
  for ((size = 4096; size <= need + 12288; size += 4096)); do
    mount -t tmpfs -o size="$size" tmpfs "$small" || exit 1
    printf old >"$small/o.$ext"
    "$run" "${plugin[@]}" "$work/s8k.wav" "$small/o.$ext" >"$work/out" 2>"$work/err"
    status=$?
    lines=$(wc -l <"$work/err")
    left=$(ls -A "$small")
    if [ "$status" = 0 ]; then
      successes=$((successes + 1))
      # An Ogg stream's serial number differs from run to run: its samples are compared.
      if [ "$ext" = ogg ]; then
        same=$("$sox" "$small/o.$ext" -t raw - 2>/dev/null | cmp -s - <("$sox" "$work/whole.$ext" -t raw -) && echo yes)
      else
        same=$(cmp -s "$small/o.$ext" "$work/whole.$ext" && echo yes)
      fi
      if [ "$same" != yes ]; then
        echo "FAIL $ext on $size bytes: exit 0 with a damaged output"
        failed=1
      fi
    elif [ "$status" != 2 ] || [ "$lines" != 1 ] || [ -s "$work/out" ]; then
      echo "FAIL $ext on $size bytes: exit $status, stderr: $(cat "$work/err"), stdout: $(cat "$work/out")"
      failed=1
    elif [ "$(cat "$small/o.$ext")" != old ]; then
      echo "FAIL $ext on $size bytes: the old output was replaced"
      failed=1
    elif [ "$left" != "o.$ext" ]; then
      echo "FAIL $ext on $size bytes: left in the folder: $left"
      failed=1
    else
      fails=$((fails + 1))
    fi
    umount "$small"
  done
  echo "$ext ($need bytes): $fails full disks refused, $successes runs with room"
  if [ "$fails" = 0 ] || [ "$successes" = 0 ]; then
    echo "FAIL $ext: the sweep did not reach both a full disk and one with room"
    failed=1
  fi
done
exit $failed
