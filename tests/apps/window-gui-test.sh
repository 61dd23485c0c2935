#!/usr/bin/env bash
# The window on the Xvfb display, seen and clicked from outside: it is shown
# where it belongs, a screenshot shows the drawn screen, a real click on
# "Train Pattern" starts a run, and the microphone's buffers arrive.
#
#   window-gui-test.sh <wine> <program.exe> <folder for the screenshots>
set -euo pipefail
wine=$1 program=$2 out=$3
mkdir -p "$out"
log="$out/window-gui.log"
stop="$out/stop-window"
rm -f "$stop" "$log"

# Win32 takes the Unix path as it is (drive Z:).
"$wine" "$program" "$stop" >"$log" 2>&1 &
pid=$!
finish() {
  touch "$stop"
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

wait_for() {
  for _ in $(seq 200); do
    grep -q "$1" "$log" && return 0
    kill -0 "$pid" 2>/dev/null || fail "program ended before \"$1\""
    sleep 0.05
  done
  fail "no \"$1\" within 10 s"
}

# Pixel values 0..255 of a client-area box: the brightest and the darkest.
box() {
  convert "$shot" -crop "$3x$4+$((x + $1))+$((y + $2))" +repage -colorspace gray \
    -format "%[fx:round(255*maxima)] %[fx:round(255*minima)]\n" info:
}

wait_for '^client '
read -r _ x y width height < <(grep '^client ' "$log" | tr -d '\r')
[ "$width" -gt 0 ] && [ "$height" -gt 0 ] || fail "client area ${width}x${height}"
xdotool search --sync --onlyvisible --name '^Ravelt$' >/dev/null

# The first frames take a few seconds (shaders built in software): screenshots
# until the "Status" heading shows white text on the dark window.
shot="$out/control-screen.png"
brightest=0
for _ in $(seq 60); do
  import -window root "$shot"
  read -r brightest _ < <(box 8 8 40 13)
  [ "$brightest" -gt 200 ] && break
  sleep 0.25
done
[ "$brightest" -gt 200 ] || fail "no text drawn in the Status heading (brightest $brightest)"
# Around it the window is drawn (not the black of an undrawn client) yet dark.
read -r _ darkest < <(box 4 30 200 4)
[ "$darkest" -gt 0 ] && [ "$darkest" -lt 60 ] || fail "window background not drawn (darkest $darkest)"
grep -q '^devices [1-9]' "$log" || fail "no microphone listed"

# "Train Pattern": 120 x 30 at (8, 201) of the client area in the default style.
xdotool mousemove $((x + 68)) $((y + 215))
sleep 0.2
xdotool mousedown 1
sleep 0.1
xdotool mouseup 1
wait_for '^training started'
sleep 0.3
import -window root "$out/control-screen-training.png"
wait_for '^buffers arrived'

touch "$stop"
wait "$pid"
grep -q '^ended' "$log" || fail "no clean end"
echo "window GUI test passed: $shot"
