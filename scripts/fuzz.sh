#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each one: first over
# every input of its corpus fuzz/corpus/<target>/ as a regression check, then
# fuzzing from that corpus for SECONDS (default 20).
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
#
# A crash, leak, time-out or excess of memory is a finding: the input is kept
# in the corpus as crash-<hash> (leak-, timeout-, oom-), so that every later
# run checks it again, its path is printed and the script ends non-zero.
# New inputs the fuzzer finds go to build-fuzz/corpus-work/<target>/ and the
# committed corpus stays as it is. KOV_FUZZ_JOBS sets the build's jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
case "$seconds" in
  ''|*[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2; exit 2 ;;
esac
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=($(ls fuzz/corpus))
fi
bash scripts/deps.sh
root=$PWD
build=$root/build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_FUZZ=ON \
  -DKOV_TESTS=OFF -DKOV_BENCH=OFF >/dev/null
cmake --build "$build" --target kov_fuzz -j"${KOV_FUZZ_JOBS:-$(nproc)}" >/dev/null

export KOV_DISPLAY=headless
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

findings=()
for t in "${targets[@]}"; do
  program=$build/fuzz/fuzz_$t
  corpus=$root/fuzz/corpus/$t
  if [ ! -x "$program" ] || [ ! -d "$corpus" ]; then
    echo "fuzz: no target $t" >&2
    findings+=("$t: no such target")
    continue
  fi
  work=$build/corpus-work/$t
  mkdir -p "$work"
  # The targets' temporary machines; a run that ends in a finding leaves its own.
  export TMPDIR=$build/tmp
  rm -rf "$TMPDIR"
  mkdir -p "$TMPDIR"
  log=$build/fuzz-$t.log
  echo "== $t: corpus ($(ls "$corpus" | wc -l) inputs), then ${seconds} s =="
  # Every kept input once, crashes found earlier included.
  failed=""
  for input in "$corpus"/*; do
    if ! "$program" -timeout=20 "$input" >"$log" 2>&1; then
      failed=$input
      break
    fi
  done
  if [ -n "$failed" ]; then
    grep -m1 -B1 -E "ERROR: |runtime error" "$log" || tail -5 "$log"
    echo "fuzz: $t fails on the corpus input $failed (log: $log)"
    findings+=("$t: $failed")
    continue
  fi
  [ "$seconds" -gt 0 ] || continue
  if ! "$program" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
      -artifact_prefix="$corpus/" "$work" "$corpus" >"$log" 2>&1; then
    artifact=$(grep -o "Test unit written to .*" "$log" | tail -1 | sed 's/Test unit written to //')
    grep -m1 -B1 -E "ERROR: |runtime error" "$log" || tail -5 "$log"
    echo "fuzz: $t found ${artifact:-a fault} (log: $log)"
    findings+=("$t: ${artifact:-see $log}")
    continue
  fi
  grep -E "stat::number_of_executed_units" "$log" | sed "s/^/   /" || true
done

rm -rf "$build/tmp"
if [ ${#findings[@]} -gt 0 ]; then
  echo "== findings =="
  printf '  %s\n' "${findings[@]}"
  exit 1
fi
echo "== no findings =="
