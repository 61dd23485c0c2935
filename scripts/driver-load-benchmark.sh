#!/usr/bin/env bash
# Our tap's answer time (median, max) while hostile local clients load the
# driver's server, stop() with them connected, and the server's peak memory.
# Needs the native build (driver_load_benchmark). Run it inside a network
# namespace of its own, so that only its own server is on its loopback.
#   scripts/driver-load-benchmark.sh [seconds-per-load] [--browser] [--browser-only]
# --browser also runs a page in headless Chromium (installed if missing) that
# preconnects to 32 new host names a second for 60 s, all mapped to 127.0.0.1;
# --browser-only runs just that. RAVELT_LOAD_BENCHMARK names another build of
# the benchmark program (an older server, for a comparison).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${RAVELT_LOAD_BENCHMARK:-$root/build/native/tests/driver/driver_load_benchmark}
seconds=20
browser=0
loads=(drip8 drip64 burst2000 header1g)
for arg in "$@"; do
  case $arg in
    --browser) browser=1 ;;
    --browser-only) browser=1; loads=() ;;
    *) seconds=$arg ;;
  esac
done
[ -x "$bench" ] || { echo "build the native preset first ($bench missing)" >&2; exit 1; }

for load in "${loads[@]}"; do
  echo "== $load"
  timeout $((seconds + 60)) "$bench" "$load" "$seconds" 2>/dev/null | grep -v '^port:' || echo "$load: did not finish"
done
[ "$browser" -eq 1 ] || exit 0

if ! command -v chromium >/dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends chromium
fi
work=$(mktemp -d /tmp/ravelt-browser.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

echo "== browser preconnects"
"$bench" none 70 >"$work/bench.out" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do grep -q '^port:' "$work/bench.out" && break; sleep 0.1; done
port=$(sed -n 's/^port: //p' "$work/bench.out")
[ -n "$port" ] || { echo "the benchmark's server did not start" >&2; exit 1; }
cat >"$work/page.html" <<HTML
<!doctype html><title>preconnects</title><script>
let next = 0;
const timer = setInterval(() => {
  for (let i = 0; i < 32; ++i) {
    const link = document.createElement('link');
    link.rel = 'preconnect';
    link.href = 'http://h' + (next++) + '.test:$port/';
    document.head.appendChild(link);
  }
  if (next >= 32 * 60) clearInterval(timer);
}, 1000);
</script>
HTML
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$work/profile" \
  --host-resolver-rules="MAP *.test 127.0.0.1" "file://$work/page.html" >"$work/chromium.log" 2>&1 &
pids+=($!)
most=0
for _ in $(seq 65); do
  open=$(ss -Htn state established "( sport = :$port )" | wc -l)
  [ "$open" -gt "$most" ] && most=$open
  sleep 1
done
kill "${pids[1]}" 2>/dev/null || true
wait "${pids[0]}" || true
grep -v '^port:' "$work/bench.out"
echo "browser: at most $most connections open to the server at once (sampled each second)"
