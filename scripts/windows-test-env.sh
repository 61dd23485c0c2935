#!/usr/bin/env bash
# Runs a command (normally ctest on the Windows build) inside what the Windows
# tests need: a private Wine prefix, a persistent wineserver, an Xvfb display
# and a PulseAudio daemon whose virtual sources Wine sees as microphones.
# Everything started here is stopped again by its own PID, also on failure.
#
#   scripts/windows-test-env.sh ctest --test-dir build/windows
#
# Exported to the command:
#   WINEPREFIX, WINEDEBUG, WINEARCH, WINEDLLOVERRIDES, DISPLAY, XDG_RUNTIME_DIR
#   RAVELT_PULSE_SINK      sink whose monitor feeds the "Ostrel" microphone (play into it with paplay -d)
#   RAVELT_PULSE_SINK_PIPE FIFO played into that sink as it is written (48 kHz, mono, s16le)
#   RAVELT_PULSE_PIPE      FIFO of a pipe source (48 kHz, mono, s16le) listed as a second microphone
#   RAVELT_TEST_RUN_DIR    scratch folder of this run (removed at the end)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export PATH=/usr/lib/wine:$PATH
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX=${RAVELT_WINEPREFIX:-$root/.cache/wineprefix}

# One run per prefix at a time: a wineserver is shared by everything in its prefix.
mkdir -p "$(dirname "$WINEPREFIX")"
exec 8>"$WINEPREFIX.lock"
flock 8

run=$(mktemp -d /tmp/ravelt-run.XXXXXX)
export RAVELT_TEST_RUN_DIR=$run
pids=()

stop_all() {
  local rc=$?
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$run"
  exit $rc
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# Until the command succeeds, at most $1 seconds: a loaded machine starts
# servers slowly, so the bound is generous and only a broken setup reaches it.
await() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Display.
Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp 9>"$run/display" >"$run/xvfb.log" 2>&1 &
pids+=($!)
await 60 test -s "$run/display" || { echo "Xvfb did not name its display within 60 s" >&2; cat "$run/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$run/display")"

# Microphones. The loopback is a low-latency client on the null sink, without
# which captured audio arrives in 2 s blocks. The sound server and the player
# below stand in for audio hardware, which a busy machine does not slow down:
# they run above normal priority, as a desktop's sound server does.
export XDG_RUNTIME_DIR=$run/xdg
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
export RAVELT_PULSE_SINK=vsink
export RAVELT_PULSE_PIPE=$run/mic.fifo
pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n --realtime=no --high-priority=yes \
  --log-target=file:"$run/pulse.log" \
  --load="module-native-protocol-unix auth-anonymous=1" \
  --load="module-null-sink sink_name=vsink rate=48000 channels=2 sink_properties=device.description=VirtualSink" \
  --load="module-null-sink sink_name=dump" \
  --load="module-loopback source=vsink.monitor sink=dump latency_msec=10 source_dont_move=true sink_dont_move=true" \
  --load="module-remap-source source_name=ostrel_mic master=vsink.monitor source_properties=device.description=Ostrel_Headset_Microphone" \
  --load="module-pipe-source source_name=pipe_mic file=$RAVELT_PULSE_PIPE format=s16le rate=48000 channels=1 source_properties=device.description=Desk_Microphone" \
  >"$run/pulse.out" 2>&1 &
pids+=($!)
pulse_answers() { timeout 10 pactl info >/dev/null 2>&1; }
await 60 pulse_answers || { echo "PulseAudio did not answer within 60 s" >&2; cat "$run/pulse.log" >&2; exit 1; }
pactl set-default-source ostrel_mic

# A player that stays on the sink for the whole run, so that a program (also
# one under Wine) can speak into the "Ostrel" microphone by writing samples
# into a FIFO. Opened read-write, it never sees an end of file.
export RAVELT_PULSE_SINK_PIPE=$run/ostrel.fifo
mkfifo "$RAVELT_PULSE_SINK_PIPE"
nice -n -11 pacat --playback -d "$RAVELT_PULSE_SINK" --raw --format=s16le --rate=48000 --channels=1 --latency-msec=10 \
  <>"$RAVELT_PULSE_SINK_PIPE" >"$run/pacat.log" 2>&1 &
pids+=($!)

# Prefix: created once, then reused.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating Wine prefix $WINEPREFIX ..."
  mkdir -p "$WINEPREFIX"
  env -u DISPLAY wine64 wineboot -i </dev/null >"$run/wineboot.log" 2>&1 || true
  env -u DISPLAY wine64 regedit /S "$(winepath -w "$root/scripts/wine-test-settings.reg" 2>/dev/null || echo "$root/scripts/wine-test-settings.reg")" \
    </dev/null >>"$run/wineboot.log" 2>&1
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
fi

# A persistent wineserver, warmed up with DISPLAY set, so that the services it
# starts do not hold the test processes' output pipes open.
wineserver -p
wine64 wineboot </dev/null >/dev/null 2>&1
# Keep the desktop process up for the whole run: started later by a test's
# first window, it would hold that test's output pipes open.
# It says "ready" once its window, and with it this prefix's desktop, exists.
keeper=$root/build/windows/tests/fakes/desktop_keeper/desktop_keeper.exe
if [ -f "$keeper" ]; then
  wine64 "$keeper" </dev/null >"$run/keeper.out" 2>&1 &
  pids+=($!)
  await 60 grep -q ready "$run/keeper.out" ||
    { echo "Wine's desktop did not come up within 60 s" >&2; cat "$run/keeper.out" >&2; exit 1; }
fi

# Until the null sink's first 2 s block has passed and the mic delivers 40 ms
# of samples within a second of asking.
mic_delivers() {
  [ "$(timeout 1 parec --latency-msec=10 -d ostrel_mic --raw 2>/dev/null | head -c 3840 | wc -c)" -ge 3840 ]
}
await 60 mic_delivers || { echo "the Ostrel microphone did not deliver within 60 s" >&2; cat "$run/pulse.log" >&2; exit 1; }

set +e
"$@"
rc=$?
set -e
exit $rc
