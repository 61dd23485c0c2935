#!/usr/bin/env bash
# Fails unless the Windows package is ravelt-<version>-win64.zip holding exactly
# the installed layout, with both binaries stripped of their symbols.
#
#   check-package.sh <build dir> <version> <nm>
set -euo pipefail
build=$1 version=$2 nm=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

(cd "$build" && cpack -B "$out" >/dev/null)
zip="$out/ravelt-$version-win64.zip"
[ -f "$zip" ] || { echo "FAIL no $(basename "$zip"); made: $(ls "$out")"; exit 1; }

listing=$(cmake -E tar tf "$zip" | grep -v '/$' | sort)
expected=$(printf '%s\n' app/app.vrmanifest app/ravelt_app.exe driver/ravelt/bin/win64/driver_ravelt.dll \
  driver/ravelt/driver.vrdrivermanifest)
if [ "$listing" != "$expected" ]; then
  echo "FAIL package holds:"; echo "$listing"; exit 1
fi

mkdir "$out/unpacked"
(cd "$out/unpacked" && cmake -E tar xf "$zip")
for binary in app/ravelt_app.exe driver/ravelt/bin/win64/driver_ravelt.dll; do
  if "$nm" "$out/unpacked/$binary" 2>&1 | grep -qv 'no symbols'; then
    echo "FAIL $binary keeps its symbols"; exit 1
  fi
done
echo "$(basename "$zip"): the installed layout, binaries stripped"
