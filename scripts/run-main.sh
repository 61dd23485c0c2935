#!/usr/bin/env bash
# Installs what is missing, builds the two Windows deliverables, lays them out
# as they are installed on a user's machine, packs that layout with stripped
# binaries into ravelt-<version>-win64.zip, and runs the end-to-end demo: a
# simulated SteamVR server loads the installed driver_ravelt.dll under Wine,
# the driver patches a fake SteamVR's bindings, and taps sent over loopback
# HTTP press and release the headset's /input/system/click.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target ravelt_app driver_ravelt steamvr_server
out="$root/build/windows/dist"
rm -rf "$out"
cmake --install build/windows --prefix "$out" >/dev/null
echo
echo "Ravelt deliverables (Windows x64) in $out:"
(cd "$out" && find . -type f | sort | while read -r f; do printf '  %-48s %8d bytes\n' "$f" "$(stat -c %s "$f")"; done)
echo
rm -f build/windows/ravelt-*-win64.zip
(cd build/windows && cpack >/dev/null)
zip=$(ls build/windows/ravelt-*-win64.zip)
echo "Package for Windows users (binaries stripped): $root/$zip"
cmake -E tar tf "$zip" | sort | sed 's/^/  /'
echo
echo "End-to-end demo: simulated SteamVR server + installed driver under Wine"
bash scripts/windows-test-env.sh wine64 build/windows/tests/fakes/steamvr_server/steamvr_server.exe \
  --demo --driver "$out/driver/ravelt/bin/win64/driver_ravelt.dll"
