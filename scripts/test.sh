#!/usr/bin/env bash
# Builds KOV twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
export KOV_DISPLAY=headless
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
