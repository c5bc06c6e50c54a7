#!/usr/bin/env bash
# Builds KOV and starts the shell through its launcher on the default machine
# (drive C: is a folder under ~/.local/share/kov).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
if [ ! -x build/dist/kov ] || [ ! -f build/dist/KOV.PRG ]; then
  echo "Built; the shell is not complete yet (build/dist has no kov or KOV.PRG)."
  exit 0
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${KOV_SCRIPT:-}" ] && [ "${KOV_DISPLAY:-}" != headless ]; then
  echo "Built into build/dist. The shell opens a window: run this where DISPLAY is set"
  echo "(for example under xvfb-run), or drive it with KOV_SCRIPT and KOV_DISPLAY=headless."
  exit 0
fi
exec build/dist/kov
