#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test:
# native (plain, ASan+UBSan, TSan) and Windows under Wine. Exits non-zero when
# any build or test fails; every ctest summary is printed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh || exit 1

jobs=$(nproc)
failed=()
presets=(native native-asan native-tsan windows)

for preset in "${presets[@]}"; do
  echo "=== build $preset"
  if ! { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset"; }; then
    failed+=("build:$preset")
  fi
done

run_tests() {
  local preset=$1; shift
  echo "=== test $preset"
  "$@" ctest --preset "$preset" -j"$jobs" || failed+=("test:$preset")
}

for preset in native native-asan native-tsan; do
  [[ " ${failed[*]} " == *" build:$preset "* ]] && continue
  run_tests "$preset"
done
if [[ " ${failed[*]} " != *" build:windows "* ]]; then
  run_tests windows bash scripts/windows-test-env.sh
fi

if [ "${#failed[@]}" -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All configurations built and passed."
