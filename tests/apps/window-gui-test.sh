#!/usr/bin/env bash
# The window on the Xvfb display, seen and clicked from outside: it is shown
# where it belongs, a screenshot shows the drawn screen, a real click on
# "Train Pattern" starts a run, and the microphone's buffers arrive.
#
#   window-gui-test.sh <wine> <program.exe> <folder for the screenshots>
set -euo pipefail
source "$(dirname "$0")/control-screen-display.sh"
wine=$1 program=$2 out=$3
mkdir -p "$out"
log="$out/window-gui.log"
stop="$out/stop-window"
rm -f "$stop" "$log"

# Win32 takes the Unix path as it is (drive Z:).
"$wine" "$program" "$stop" >"$log" 2>&1 &
pid=$!
# Asked to end, it gets 60 s before it is killed.
finish() {
  touch "$stop"
  local deadline=$((SECONDS + 60))
  while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -f "$stop"
}
trap finish EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- program output" >&2
  cat "$log" >&2
  exit 1
}

# Until the program says the line; generous, so that only a broken program reaches the bound.
wait_for() {
  local deadline=$((SECONDS + 60))
  until grep -q "$1" "$log"; do
    kill -0 "$pid" 2>/dev/null || fail "program ended before \"$1\""
    [ "$SECONDS" -lt "$deadline" ] || fail "no \"$1\" within 60 s"
    sleep 0.05
  done
}

wait_for '^client '
read -r _ x y width height < <(grep '^client ' "$log" | tr -d '\r')
[ "$width" -gt 0 ] && [ "$height" -gt 0 ] || fail "client area ${width}x${height}"
timeout 60 xdotool search --sync --onlyvisible --name '^Ravelt$' >/dev/null || fail "no visible Ravelt window within 60 s"

shot="$out/control-screen.png"
await_drawn_screen || fail "no text drawn in the Status heading within 60 s"
# Around it the window is drawn (not the black of an undrawn client) yet dark.
read -r _ darkest < <(box 4 30 200 4)
[ "$darkest" -gt 0 ] && [ "$darkest" -lt 60 ] || fail "window background not drawn (darkest $darkest)"
grep -q '^devices [1-9]' "$log" || fail "no microphone listed"

click_train_pattern
wait_for '^training started'
sleep 0.3
import -window root "$out/control-screen-training.png"
wait_for '^buffers arrived'

touch "$stop"
wait_for '^ended'
wait "$pid" || fail "exit code $? after its end"
echo "window GUI test passed: $shot"
