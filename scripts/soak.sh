#!/usr/bin/env bash
# A seeded soak of the real kov and shell (the sanitizer build), headless:
#   bash scripts/soak.sh [SECONDS] [SEED]
# Ends non-zero on a finding and prints the shortened steps that lead to it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
seed=${2:-$RANDOM}
build=${KOV_SOAK_BUILD:-build-asan}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKOV_SANITIZE=ON -DKOV_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j"${KOV_SOAK_JOBS:-6}" --target kov_programs soak_screen >/dev/null
work=${KOV_SOAK_WORK:-$(mktemp -d /tmp/kov-soak-XXXXXX)}
echo "soak: seed $seed, $seconds s, in $work"
status=0
python3 tests/soak/soak.py --dist "$build/dist" --screen "$build/tests/soak/soak_screen" \
  --work "$work" --seconds "$seconds" --seed "$seed" --shorten-budget "${KOV_SOAK_SHORTEN:-120}" || status=$?
[ $status -eq 0 ] && [ -z "${KOV_SOAK_WORK:-}" ] && rm -rf "$work"
exit $status
