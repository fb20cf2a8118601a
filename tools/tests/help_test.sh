#!/usr/bin/env bash
# Every command-line tool answers --help with its usage on the standard output, nothing on the standard
# error, and status 0; a bad option is no help: it fails with the usage on the standard error.
set -uo pipefail
bin="$1"
failures=0
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for tool in daubrix-host daubrix-demo-assets daubrix-c4d-host daubrix-draw-tool-icons brushport; do
  program="$bin/$tool"
  if [ ! -x "$program" ]; then
    echo "FAIL $tool: not built at $program"
    failures=$((failures + 1))
    continue
  fi
  (cd "$scratch" && "$program" --help >"$scratch/out" 2>"$scratch/err" </dev/null)
  status=$?
  if [ "$status" -ne 0 ] || ! grep -q "usage: $tool" "$scratch/out" || [ -s "$scratch/err" ]; then
    echo "FAIL $tool --help: status $status, stdout: $(head -c 200 "$scratch/out"), stderr: $(head -c 200 "$scratch/err")"
    failures=$((failures + 1))
  fi
  (cd "$scratch" && "$program" --no-such-option >"$scratch/out" 2>"$scratch/err" </dev/null)
  status=$?
  if [ "$status" -eq 0 ] || ! grep -q "usage: $tool" "$scratch/err"; then
    echo "FAIL $tool --no-such-option: status $status, stderr: $(head -c 200 "$scratch/err")"
    failures=$((failures + 1))
  fi
done
# Nothing a tool was asked for help made may be left behind.
if [ -n "$(ls -A "$scratch" | grep -v -x -e out -e err)" ]; then
  echo "FAIL --help left files: $(ls -A "$scratch")"
  failures=$((failures + 1))
fi
echo "$((5 * 2 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
