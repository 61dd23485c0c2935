#!/usr/bin/env bash
# Figures of the desktop program left idle under Wine while nothing answers
# (no SteamVR runtime beside it, no driver): CPU of ravelt_app.exe over a
# window of seconds, shown and hidden (--minimized), its threads and log lines
# per minute, the frames it presents per second (counted from Wine's dxgi
# trace in a run of its own), and, beside them, the CPU of a program that only
# captures the microphone. Prints figures; asserts nothing. Run it inside
# scripts/windows-test-env.sh:
#
#   idle-figures.sh <wine> <ravelt_app.exe> <app.vrmanifest> <capture-only program> <output folder> [seconds]
set -euo pipefail
wine=$1 app_exe=$2 manifest=$3 capture_only=$4 out=$5 seconds=${6:-20}
settle=5
ticks=$(getconf CLK_TCK)
mkdir -p "$out"

# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# Starts a program in the background; its PID in $started (Wine runs the
# Windows process in the PID it was started with).
start() {
  local log=$1; shift
  "$wine" "$@" </dev/null >"$log" 2>&1 &
  started=$!
}

stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# Driver connection attempts so far: one every 40 shown or 100 hidden passes.
attempts() { grep -c 'Connecting to Ravelt driver' "$1" || true; }

# CPU (% of one core), log lines per minute and passes per second (from the
# attempts, $3 passes apart) of process $1 writing to $2 over the window.
measure() {
  local pid=$1 log=$2 passes_per_attempt=$3 cpu0 cpu1 lines0 lines1 attempts0 attempts1
  sleep "$settle"
  cpu0=$(cpu_ticks "$pid") lines0=$(wc -l <"$log") attempts0=$(attempts "$log")
  sleep "$seconds"
  cpu1=$(cpu_ticks "$pid") lines1=$(wc -l <"$log") attempts1=$(attempts "$log")
  awk -v c=$((cpu1 - cpu0)) -v t="$ticks" -v s="$seconds" -v l=$((lines1 - lines0)) \
    -v p=$(((attempts1 - attempts0) * passes_per_attempt)) \
    -v threads="$(ls "/proc/$pid/task" | wc -l)" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" \
    'BEGIN { printf "cpu %.1f %% of a core, %d threads, %.0f log lines/min, %.1f passes/s, load %s\n",
                    100 * c / t / s, threads, 60 * l / s, p / s, load }'
}

# A fresh copy of the installed program (app/ of the install layout) without a runtime beside it.
install_copy() {
  rm -rf "$out/$1"
  mkdir -p "$out/$1"
  cp "$app_exe" "$out/$1/ravelt_app.exe"
  cp "$manifest" "$out/$1/app.vrmanifest"
}

for mode in visible hidden; do
  install_copy "$mode"
  args=() passes=40
  [ "$mode" = hidden ] && args=(--minimized) passes=100
  start "$out/$mode.log" "$out/$mode/ravelt_app.exe" "${args[@]}"
  printf '%-8s ' "$mode"
  measure "$started" "$out/$mode.log" "$passes"
  stop "$started"
done

# Presents per second, from Wine's trace of each IDXGISwapChain::Present.
install_copy traced
WINEDEBUG=trace+dxgi start "$out/traced.log" "$out/traced/ravelt_app.exe"
pid=$started
sleep "$settle"
presents0=$(grep -c 'swapchain_Present' "$out/traced.log" || true)
sleep "$seconds"
presents1=$(grep -c 'swapchain_Present' "$out/traced.log" || true)
stop "$pid"
awk -v p=$((presents1 - presents0)) -v s="$seconds" 'BEGIN { printf "visible  %.1f frames presented per second\n", p / s }'

start "$out/capture-only.log" "$capture_only" $((settle + seconds + 5))
printf '%-8s ' capture
measure "$started" "$out/capture-only.log" 0
stop "$started"
