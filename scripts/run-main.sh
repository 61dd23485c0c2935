#!/usr/bin/env bash
# Installs what is missing, builds the two Windows deliverables and lays them
# out as they are installed on a user's machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target ravelt_app driver_ravelt
out="$root/build/windows/dist"
rm -rf "$out"
cmake --install build/windows --prefix "$out" >/dev/null
echo
echo "Ravelt deliverables (Windows x64) in $out:"
(cd "$out" && find . -type f | sort | while read -r f; do printf '  %-48s %8d bytes\n' "$f" "$(stat -c %s "$f")"; done)
