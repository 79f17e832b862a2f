#!/usr/bin/env bash
# Runs the program against the simulated modem: builds if needed, starts savro-modem-sim on
# loopback on a free port, starts "savro -a127.0.0.1:PORT" on it (real-time update starts at
# once) and stops the simulator when the window is closed. Arguments go to the simulator,
# for example: bash scripts/run-demo.sh --model PTV-380 --modulation 16QAM --snr 18
# SAVRO_BUILD_DIR names the build folder (build/ by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SAVRO_BUILD_DIR:-build}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # The commands are named by their full path, so they work from wherever the user is.
  here=$(pwd)
  {
    echo "No display to show the window on. Run it under a virtual one, for example:"
    printf '  xvfb-run -a bash %q' "$here/scripts/run-demo.sh"
    for arg in "$@"; do printf ' %q' "$arg"; done
    printf '\n'
    printf '(and look at it with bash %q), or from a desktop session.\n' \
      "$here/scripts/screenshot-window.sh"
  } >&2
  exit 2
fi

if [ ! -x "$build/app/savro" ] || [ ! -x "$build/sim/savro-modem-sim" ]; then
  if [ "$build" = build ]; then bash scripts/build.sh; else ninja -C "$build" savro savro-modem-sim; fi
fi

# The simulator's start and its stop when this script ends (shared with the screenshot scripts).
source scripts/xvfb-session.sh
start_modem "$build" "$@"
echo "Simulated modem at $address; close the window to stop it."
"$build/app/savro" "-a$address"
