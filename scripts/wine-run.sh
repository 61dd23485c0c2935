#!/usr/bin/env bash
# How ctest runs the Windows test programs: under 64-bit Wine.
#
#   scripts/wine-run.sh /usr/lib/wine/wine64 program.exe [arguments...]
#
# Now and then Wine ends a freshly started process before the program runs:
# an exit code and not one byte written. Every program run here writes
# something first (gtest names its filter), so such a start is made once more
# and said on stderr; a program that fails for itself fails as it is.
set -uo pipefail
wine=$1; shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT

for attempt in 1 2; do
  "$wine" "$@" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  if [ "$rc" -eq 0 ] || [ -s "$log" ] || [ "$attempt" -eq 2 ]; then
    exit "$rc"
  fi
  echo "wine-run: $1 ended with exit code $rc before writing anything; starting it once more" >&2
done
