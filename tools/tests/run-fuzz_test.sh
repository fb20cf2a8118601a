#!/usr/bin/env bash
# tools/run-fuzz against stand-ins for cmake, clang++ and the fuzzers: a target that does not build and one
# that finds a fault are both reported at the end, neither stops the targets after it, and the exit
# status is non-zero while any target failed.
set -uo pipefail
run_fuzz="$(cd "$(dirname "$0")/.." && pwd)/run-fuzz"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/runtime"
touch "$work/runtime/libclang_rt.fuzzer-x86_64.a"

cat >"$work/bin/clang++" <<STANDIN
#!/usr/bin/env bash
[ "\$1" = --print-runtime-dir ] && echo "$work/runtime"
STANDIN

# Configuring lists three targets in the order run: one that does not build, one whose fuzzing finds a
# fault, one that runs clean. Building writes each target as a stand-in fuzzer.
cat >"$work/bin/cmake" <<'STANDIN'
#!/usr/bin/env bash
tree=""
while [ $# -gt 0 ]; do
  case "$1" in
    -B | --build) tree="$2"; shift ;;
    --target) shift; targets=("$@"); break ;;
  esac
  shift
done
mkdir -p "$tree/fuzz"
if [ -z "${targets+x}" ]; then
  printf '%s|%s||\n' broken "$STANDIN_KEPT/broken" crashing "$STANDIN_KEPT/crashing" clean "$STANDIN_KEPT/clean" \
    >"$tree/fuzz/targets.txt"
  exit 0
fi
for target in "${targets[@]}"; do
  [ "$target" = broken ] && { echo "broken.cpp: error"; exit 1; }
  cp "$STANDIN_FUZZER" "$tree/fuzz/$target"
done
STANDIN

cat >"$work/fuzzer" <<'STANDIN'
#!/usr/bin/env bash
if [ "$(basename "$0")" = crashing ]; then
  prefix=$(printf '%s\n' "$@" | sed -n 's/^-artifact_prefix=//p')
  echo "x" >"${prefix}crash-0123456789abcdef0123"
  echo "==1==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x1"
  exit 1
fi
printf '#42\tDONE   cov: 7 ft: 9 corp: 3/30b\nDone 42 runs in 1 second(s)\n'
STANDIN
chmod +x "$work/bin/clang++" "$work/bin/cmake" "$work/fuzzer"

failures=0
# case name | FUZZ_ONLY | status run-fuzz must end with | lines its output must hold (separated by ;) |
# the kept input that must be in the regression folders (if any)
while IFS='|' read -r name only want_status want_lines want_kept; do
  rm -rf "$work/build" "$work/kept"
  got_output=$(PATH="$work/bin:$PATH" FUZZ_BUILD="$work/build" FUZZ_ONLY="$only" STANDIN_KEPT="$work/kept" \
    STANDIN_FUZZER="$work/fuzzer" "$run_fuzz" 2>&1 </dev/null)
  got_status=$?
  missing=""
  IFS=';' read -r -a lines <<<"$want_lines"
  for line in "${lines[@]}"; do
    [[ "$got_output" == *"$line"* ]] || missing+=" [$line]"
  done
  [ -z "$want_kept" ] || [ -f "$work/kept/$want_kept" ] || missing+=" [kept $want_kept]"
  if [ "$got_status" != "$want_status" ] || [ -n "$missing" ]; then
    echo "FAIL $name: status $got_status (want $want_status), missing:$missing, output: $got_output"
    failures=$((failures + 1))
  fi
done <<'CASES'
every target runs and each failure is listed||1|broken: does not build;crashing: kept heap-buffer-overflow-0123456789ab;== clean: fuzzing;clean: Done 42 runs;2 failure(s)|crashing/heap-buffer-overflow-0123456789ab
a clean target alone ends well|clean|0|clean: Done 42 runs;every target ran clean|
a target not listed is a failure|clean nosuch|1|nosuch: no such fuzz target;1 failure(s)|
CASES
[ "$failures" = 0 ] && echo "all cases passed"
exit "$failures"
