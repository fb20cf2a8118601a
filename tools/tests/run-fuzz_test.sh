#!/usr/bin/env bash
# tools/run-fuzz against stand-ins for cmake, clang++ and the fuzzers, in a source tree of three fuzz
# sources: a target that does not build and one that finds a fault are both reported at the end, neither
# stops the targets after it, and the exit status is non-zero while any target failed, as it is when the
# list is empty or leaves out a fuzz source.
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/runtime" "$work/tree/tools" "$work/tree/src/fuzz"
touch "$work/runtime/libclang_rt.fuzzer-x86_64.a"
cp "$(dirname "$0")/../run-fuzz" "$work/tree/tools/run-fuzz"
run_fuzz="$work/tree/tools/run-fuzz"
touch "$work/tree/src/fuzz/broken_fuzz.cpp" "$work/tree/src/fuzz/crashing_fuzz.cpp" "$work/tree/src/fuzz/clean_fuzz.cpp"

cat >"$work/bin/clang++" <<STANDIN
#!/usr/bin/env bash
[ "\$1" = --print-runtime-dir ] && echo "$work/runtime"
STANDIN

# Configuring lists the targets of STANDIN_TARGETS in the order run: broken_fuzz does not build,
# crashing_fuzz's fuzzing finds a fault, clean_fuzz runs clean. Building writes each target as a stand-in
# fuzzer.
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
  : >"$tree/fuzz/targets.txt"
  for target in $STANDIN_TARGETS; do printf '%s|%s||\n' "$target" "$STANDIN_KEPT/$target" >>"$tree/fuzz/targets.txt"; done
  exit 0
fi
for target in "${targets[@]}"; do
  [ "$target" = broken_fuzz ] && { echo "broken_fuzz.cpp: error"; exit 1; }
  cp "$STANDIN_FUZZER" "$tree/fuzz/$target"
done
STANDIN

cat >"$work/fuzzer" <<'STANDIN'
#!/usr/bin/env bash
if [ "$(basename "$0")" = crashing_fuzz ]; then
  prefix=$(printf '%s\n' "$@" | sed -n 's/^-artifact_prefix=//p')
  echo "x" >"${prefix}crash-0123456789abcdef0123"
  echo "==1==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x1"
  exit 1
fi
printf '#42\tDONE   cov: 7 ft: 9 corp: 3/30b\nDone 42 runs in 1 second(s)\n'
STANDIN
chmod +x "$work/bin/clang++" "$work/bin/cmake" "$work/fuzzer"

failures=0
# case name | FUZZ_ONLY | the targets listed | status run-fuzz must end with | lines its output must hold
# (separated by ;) | the kept input that must be in the regression folders (if any)
while IFS='|' read -r name only targets want_status want_lines want_kept; do
  rm -rf "$work/build" "$work/kept"
  got_output=$(PATH="$work/bin:$PATH" FUZZ_BUILD="$work/build" FUZZ_ONLY="$only" STANDIN_KEPT="$work/kept" \
    STANDIN_FUZZER="$work/fuzzer" STANDIN_TARGETS="$targets" "$run_fuzz" 2>&1 </dev/null)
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
every target runs and each failure is listed||broken_fuzz crashing_fuzz clean_fuzz|1|broken_fuzz: does not build;crashing_fuzz: kept heap-buffer-overflow-0123456789ab;== clean_fuzz: fuzzing;clean_fuzz: Done 42 runs;2 failure(s)|crashing_fuzz/heap-buffer-overflow-0123456789ab
a clean target alone ends well|clean_fuzz|broken_fuzz crashing_fuzz clean_fuzz|0|clean_fuzz: Done 42 runs;every target ran clean|
a target not listed is a failure|clean_fuzz nosuch|broken_fuzz crashing_fuzz clean_fuzz|1|nosuch: no such fuzz target;1 failure(s)|
an empty list is a failure|||1|lists no fuzz target;broken_fuzz: its source src/fuzz/broken_fuzz.cpp is not in the list|
a fuzz source left out of the list is a failure|clean_fuzz|crashing_fuzz clean_fuzz|1|broken_fuzz: its source src/fuzz/broken_fuzz.cpp is not in the list of fuzz targets;1 failure(s)|
CASES
[ "$failures" = 0 ] && echo "all cases passed"
exit "$failures"
