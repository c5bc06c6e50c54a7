#!/usr/bin/env bash
# SIGKILL of kov or kovfat at random moments of Copy, Move, Del, Ren and
# extraction (the sanitizer build), with varied slowness of the drives:
#   bash scripts/killtest.sh [KILLS] [SEED]
# Ends non-zero when a kill left a lost or mixed file, a damaged image, a
# process, or a next start that fails or does not clean up.
set -euo pipefail
cd "$(dirname "$0")/.."
kills=${1:-100}
seed=${2:-$RANDOM}
build=${KOV_SOAK_BUILD:-build-asan}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKOV_SANITIZE=ON -DKOV_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j"${KOV_SOAK_JOBS:-6}" --target kov_programs >/dev/null
work=${KOV_SOAK_WORK:-$(mktemp -d /tmp/kov-kill-XXXXXX)}
echo "killtest: $kills kills, seed $seed, in $work"
status=0
python3 tests/soak/kill.py --dist "$build/dist" --work "$work" --random "$kills" --seed "$seed" || status=$?
[ $status -eq 0 ] && [ -z "${KOV_SOAK_WORK:-}" ] && rm -rf "$work"
exit $status
