#!/usr/bin/env bash
# Installs what is missing, builds the two Windows deliverables, lays them out
# as they are installed on a user's machine, packs that layout with stripped
# binaries into ravelt-<version>-win64.zip, and runs the whole system under
# Wine: a simulated SteamVR server loads the installed driver_ravelt.dll, the
# installed ravelt_app.exe (copied with the test fake openvr_api.dll into a
# demo folder) is trained through its window while a cover sound plays into
# the microphone, then hears covers, speech and tones; each cover presses the
# headset's /input/system/click. Exit code 0 only when every cover clicked and
# nothing else did.
#
#   run-main.sh [--load N]   N busy processes at nice 10 run while the scene does
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
load=0
case "${1:-}" in
  --load)
    [[ "${2:-}" =~ ^[0-9]+$ ]] || { echo "usage: run-main.sh [--load N]" >&2; exit 2; }
    load=$2
    ;;
  "") ;;
  *) echo "usage: run-main.sh [--load N]" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j4 --target ravelt_app driver_ravelt app_main_scene fake_openvr_api desktop_keeper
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
echo "The whole system under Wine: installed driver in the simulated SteamVR server, installed program"
echo "trained through its window, then covers, speech and tones played into the microphone"
# A reproducible load: busy processes below the program's priority, as a busy desktop has.
busy=()
stop_busy() { for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap stop_busy EXIT
for _ in $(seq "$load"); do
  nice -n 10 bash -c 'while :; do :; done' &
  busy+=($!)
done
[ "$load" -eq 0 ] || echo "with $load busy processes at nice 10"
echo "machine load before the scene (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)"
set +e
bash scripts/windows-test-env.sh bash scripts/main-scene.sh wine64 build/windows/tests/apps/app_main_scene.exe \
  "$out" build/windows/tests/fakes/openvr_api/openvr_api.dll "$root/build/windows/main-run"
rc=$?
set -e
echo "machine load after the scene (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$rc"
