#!/usr/bin/env bash
# The module's export table: exactly LoadEffect and GetInfoEffect (ordinals 1 and 2 on Windows,
# undecorated, no @12 twins), and on Windows imports from system DLLs only.
# Usage: check_exports.sh MODULE OBJDUMP|NM
set -euo pipefail
module=$1
tool=$2
fail=0
say() { echo "check_exports: $*"; }
case "$module" in
  *.dll)
    dump=$("$tool" -p "$module")
    # Here-strings rather than pipes from printf: grep -q stops reading at its first match.
    names=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | grep -E '^\s*\[ *[0-9]+\]' || true)
    expected=$(printf '\t[   1] GetInfoEffect\n\t[   0] LoadEffect')
    if [ "$(printf '%s\n' "$names" | sed 's/^\s*//')" != "$(printf '%s\n' "$expected" | sed 's/^\s*//')" ]; then
      say "unexpected export names:"; printf '%s\n' "$names"; fail=1
    fi
    grep -q 'Ordinal Base 1' <<<"$dump" || { say "ordinal base is not 1"; fail=1; }
    imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$dump" | tr 'A-Z' 'a-z' | sort -u)
    for dll in $imports; do
      case "$dll" in
        kernel32.dll|user32.dll|gdi32.dll|msvcrt.dll|comctl32.dll|advapi32.dll) ;;
        *) say "imports a non-system DLL: $dll"; fail=1 ;;
      esac
    done
    ;;
  *)
    names=$("$tool" -D --defined-only "$module" | awk '$2 ~ /^[TtWwDdBbRr]$/ {print $3}' | { grep -v '^_' || true; } | sort)
    if [ "$names" != "$(printf 'GetInfoEffect\nLoadEffect')" ]; then
      say "unexpected exported symbols:"; printf '%s\n' "$names"; fail=1
    fi
    ;;
esac
if [ $fail -eq 0 ]; then say "1 passed, 0 failed"; else say "0 passed, 1 failed"; fi
exit $fail
