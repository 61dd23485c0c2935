#!/usr/bin/env bash
# The whole program's run, inside scripts/windows-test-env.sh: ravelt_app.exe of
# the install layout, copied with the test fake openvr_api.dll into a demo
# folder, against the installed driver_ravelt.dll in the simulated SteamVR
# server. Follows the conductor (tests/apps/MainScene.cpp): clicks "Train
# Pattern" on the real window while the cover sound plays, takes the
# screenshots it asks for, and passes its timeline and closing line on.
#
#   main-scene.sh <wine> <app_main_scene.exe> <install layout> <fake openvr_api.dll> <output folder>
set -euo pipefail
source "$(dirname "$0")/../tests/apps/control-screen-display.sh"
wine=$1 conductor=$2 dist=$3 fake_openvr=$4 out=$5

rm -rf "$out"
demo="$out/demo"
mkdir -p "$demo"
# The package stays as installed: the fake runtime goes beside the demo's copy only.
cp -r "$dist/app/." "$demo/"
cp "$fake_openvr" "$demo/openvr_api.dll"
log="$out/main-scene.log"
answers="$out/answers.fifo" events="$out/events.fifo"
mkfifo "$answers" "$events"
exec 7<>"$answers"

# Win32 takes the Unix paths as they are (drive Z:).
"$wine" "$conductor" "$dist/driver/ravelt/bin/win64/driver_ravelt.dll" "$demo/ravelt_app.exe" "$demo" \
  <&7 >"$events" 2>"$log" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -f "$answers" "$events"' EXIT

screenshot() {
  local file="$out/main-scene-$1.png"
  import -window root -crop "${width}x${height}+${x}+${y}" +repage "$file"
  echo "screenshot ($1): $file"
}

handle() {
  local line=${1%$'\r'}
  case $line in
    "window "*)
      read -r _ x y width height <<<"$line"
      shot="$out/first-frame.png"
      if await_drawn_screen; then echo drawn >&7; else echo "the control screen was never drawn" >&2; echo none >&7; fi
      ;;
    train) click_train_pattern ;;
    "shoot "*)
      screenshot "${line#shoot }"
      if [ "${line#shoot }" = trained ]; then echo shot >&7; fi
      ;;
    *) printf '%s\n' "$line" ;;
  esac
}

# Until the conductor has ended and said everything: a Wine service it started
# (the system tray's, say) may keep the events pipe open after it. A read that
# times out keeps what it got of a line: on a busy machine a line can arrive
# in pieces, and the conductor waits for the answer to every one.
x=0 y=0 width=0 height=0
pending=
while :; do
  part=
  if IFS= read -r -t 1 part; then
    handle "$pending$part"
    pending=
  elif [ $? -gt 128 ]; then
    pending+=$part
    kill -0 "$pid" 2>/dev/null || break
  else
    break
  fi
done <"$events"

set +e
wait "$pid"
rc=$?
set -e
trap - EXIT
rm -f "$answers" "$events" "$out/first-frame.png"
if [ "$rc" -ne 0 ]; then
  echo "--- the conductor's log (the program's lines as app|)" >&2
  tail -n 80 "$log" >&2
fi
exit "$rc"
