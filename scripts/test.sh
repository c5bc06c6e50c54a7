#!/usr/bin/env bash
# Builds KOV twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
export KOV_DISPLAY=headless
# A sanitizer report ends a program with an exit code of its own, so that a
# launcher never takes it for one of the shell's codes.
export ASAN_OPTIONS="exitcode=86:detect_leaks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
status=0

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKOV_SANITIZE=ON -DKOV_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"

echo "== tests (sanitizers) =="
(cd build-asan && ctest -j"$jobs" --output-on-failure --timeout 300) || status=1
echo "== tests =="
(cd build && ctest -j"$jobs" --output-on-failure --timeout 300) || status=1
exit $status
