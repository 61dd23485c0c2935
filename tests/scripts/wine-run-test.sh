#!/usr/bin/env bash
# The Windows test emulator starts a program once more only when Wine ended it
# silently; every other outcome passes through as it is.
set -u
runner=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A stand-in for wine64 that plays one outcome per start, counting its starts.
fake_wine() {
  cat >"$work/wine" <<FAKE
#!/usr/bin/env bash
n=\$(( \$(cat "$work/starts" 2>/dev/null || echo 0) + 1 )); echo \$n >"$work/starts"
outcome=\$(sed -n "\${n}p" "$work/outcomes")
case \$outcome in
  silent:*) exit \${outcome#silent:} ;;
  says:*)   echo "program output \$*"; exit \${outcome#says:} ;;
  stderr:*) echo "only on stderr" >&2; exit \${outcome#stderr:} ;;
esac
FAKE
  chmod +x "$work/wine"
}
fake_wine

failures=0
# name | outcomes per start | expected exit | expected starts | text expected in the output
while IFS='|' read -r name outcomes want_rc want_starts want_text; do
  printf '%s\n' $outcomes >"$work/outcomes"; rm -f "$work/starts"
  out=$("$runner" "$work/wine" prog.exe --flag 2>&1); rc=$?
  starts=$(cat "$work/starts")
  if [ "$rc" != "$want_rc" ] || [ "$starts" != "$want_starts" ] || [[ "$out" != *"$want_text"* ]]; then
    echo "FAIL $name: exit $rc (want $want_rc), starts $starts (want $want_starts), output: $out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
done <<'CASES'
passes|says:0|0|1|program output prog.exe --flag
fails with output|says:1|1|1|program output
fails on stderr only|stderr:4|4|1|only on stderr
silent success|silent:0|0|1|
silent failure then runs|silent:5 says:0|0|2|starting it once more
silent failure twice|silent:5 silent:6|6|2|prog.exe ended with exit code 5
CASES
exit $((failures > 0))
