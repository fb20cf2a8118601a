#!/usr/bin/env bash
# tools/wine-run against a stand-in wine that plays each case's runs in turn: a run that ends failing and
# silent is started once more; any other run stands as it ended.
set -uo pipefail
wine_run="$(cd "$(dirname "$0")/.." && pwd)/wine-run"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/prefix"

# Each run is "<status>:<output>", the runs of one case apart by spaces; the stand-in plays the next run each
# time it is started and counts its starts.
cat > "$work/bin/wine" <<'STANDIN'
#!/usr/bin/env bash
count=$(( $(cat "$STANDIN_STARTS" 2>/dev/null || echo 0) + 1 ))
echo "$count" > "$STANDIN_STARTS"
read -r -a runs <<< "$STANDIN_RUNS"
run=${runs[$((count - 1))]}
[ -n "${run#*:}" ] && echo "${run#*:}"
exit "${run%%:*}"
STANDIN
chmod +x "$work/bin/wine"

failures=0
# case name | the stand-in's runs | status wine-run must end with | starts | output it must show
while IFS='|' read -r name runs want_status want_starts want_output; do
  rm -f "$work/starts"
  got_output=$(PATH="$work/bin:$PATH" WINEPREFIX="$work/prefix" STANDIN_STARTS="$work/starts" \
    STANDIN_RUNS="$runs" "$wine_run" test.exe 2>&1 </dev/null)
  got_status=$?
  got_starts=$(cat "$work/starts")
  if [ "$got_status" != "$want_status" ] || [ "$got_starts" != "$want_starts" ] ||
     [[ "$got_output" != *"$want_output"* ]]; then
    echo "FAIL $name: status $got_status (want $want_status), starts $got_starts (want $want_starts)," \
      "output: $got_output"
    failures=$((failures + 1))
  fi
done <<'CASES'
a silent failing start is tried once more|7: 0:passed|0|2|passed
the second start's failure stands|7: 5:failed|5|2|failed
two silent failing starts end failing|7: 7:|7|2|before printing anything
a failure that printed is not tried again|3:failed 0:passed|3|1|failed
a silent passing run is not tried again|0: 0:passed|0|1|
a passing run shows its output|0:passed|0|1|passed
CASES
[ "$failures" = 0 ] && echo "all cases passed"
exit "$failures"
