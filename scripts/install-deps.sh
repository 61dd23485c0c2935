#!/usr/bin/env bash
# Installs what building and testing Ravelt needs on Debian 12, and fetches the
# third-party source packages into .cache/third_party. Fast when all is there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
third="$root/.cache/third_party"

packages=(
  cmake ninja-build dpkg-dev g++ pkg-config
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
  wine64 libgl1-mesa-dri xvfb xdotool imagemagick pulseaudio pulseaudio-utils sox
  nlohmann-json3-dev libboost1.74-dev googletest libbenchmark-dev curl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

updated=0
apt_update() {
  [ "$updated" -eq 1 ] && return
  "${sudo_cmd[@]}" apt-get update -qq
  updated=1
}

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt_update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

have_sources() {
  [ -f "$third/imgui-1.86+ds/imgui.cpp" ] &&
  [ -f "$third/kissfft-131.1.0/kiss_fftr.c" ] &&
  [ -f "$third/cpp-httplib-0.11.4+ds/httplib.h" ]
}

if ! have_sources; then
  # A deb-src entry mirroring the machine's own binary sources.
  src_list=/etc/apt/sources.list.d/ravelt-deb-src.sources
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      "${sudo_cmd[@]}" tee "$src_list" >/dev/null
    updated=0
  fi
  apt_update
  mkdir -p "$third"
  (cd "$third" && apt-get source -qq imgui kissfft cpp-httplib >/dev/null)
  have_sources || { echo "third-party sources missing after apt-get source" >&2; exit 1; }
fi
echo "Dependencies ready."
