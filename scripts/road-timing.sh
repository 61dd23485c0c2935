#!/usr/bin/env bash
# Times the road from microphone to tap under Wine: builds the Windows timing
# program and runs it in the Windows test environment (a dozen covers played
# into the "Ostrel" microphone, driver_ravelt.dll in the simulated server).
# Prints, per cover and as median and maximum, onset to click and where the
# time goes. A measurement, not a test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset windows >/dev/null
cmake --build --preset windows -j4 --target app_road_timing
bash scripts/windows-test-env.sh wine64 build/windows/tests/apps/app_road_timing.exe 2>/dev/null
