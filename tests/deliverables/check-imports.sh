#!/usr/bin/env bash
# Fails when a deliverable imports a MinGW runtime DLL: SteamVR's driver folder
# and the program's folder carry none, so everything must be linked in.
set -u
objdump=$1; shift
status=0
for binary in "$@"; do
  imports=$("$objdump" -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p')
  if [ -z "$imports" ]; then
    echo "FAIL $binary: no import table found"; status=1; continue
  fi
  echo "$(basename "$binary") imports: $(echo $imports)"
  if echo "$imports" | grep -Eiq 'libstdc\+\+|libgcc|libwinpthread|pthread'; then
    echo "FAIL $binary imports a MinGW runtime DLL"; status=1
  fi
done
exit $status
