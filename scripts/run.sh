#!/usr/bin/env bash
# Builds KOV and starts the shell through its launcher on the default machine
# (drive C: is a folder under ~/.local/share/kov); its arguments go to kov,
# so `bash scripts/run.sh FOLDER` opens FOLDER as drive D:.
set -euo pipefail
# kov runs where run.sh was started, so that a relative FOLDER means what it says.
here=$PWD
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only the programs it runs: the tests and benchmarks are left to test.sh.
cmake --build build -j"$(nproc)" --target kov_programs
if [ ! -x build/dist/kov ] || [ ! -f build/dist/KOV.PRG ]; then
  echo "Built; the shell is not complete yet (build/dist has no kov or KOV.PRG)."
  exit 0
fi
# Options of kov alone (--help, --version) need no display.
kov=$PWD/build/dist/kov
case "${1:-}" in -*) cd "$here" && exec "$kov" "$@" ;; esac
# The headless display shows nothing and takes no input: without a script the
# shell could only wait, so say how to run it instead.
if [ -z "${KOV_SCRIPT:-}" ]; then
  if [ "${KOV_DISPLAY:-}" = headless ]; then
    echo "Built into build/dist. KOV_DISPLAY=headless shows nothing and takes no input:"
    echo "name a script of input steps in KOV_SCRIPT (see README.md, \"The machine\"), e.g."
    echo "  KOV_DISPLAY=headless KOV_SCRIPT=/path/to/look.script bash scripts/run.sh"
    exit 1
  fi
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "Built into build/dist. The shell opens a window: run this where DISPLAY is set"
    echo "(for example under xvfb-run), or drive it headless with a script of input steps:"
    echo "  KOV_DISPLAY=headless KOV_SCRIPT=/path/to/look.script bash scripts/run.sh"
    echo "(README.md, \"The machine\", lists the steps and has an example script)."
    exit 0
  fi
fi
cd "$here" && exec "$kov" "$@"
