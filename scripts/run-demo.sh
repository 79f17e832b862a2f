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
  echo "No display to show the window on. Run it under a virtual one, for example:" >&2
  echo "  xvfb-run -a bash scripts/run-demo.sh $*" >&2
  echo "(and look at it with scripts/screenshot-window.sh), or from a desktop session." >&2
  exit 2
fi

if [ ! -x "$build/app/savro" ] || [ ! -x "$build/sim/savro-modem-sim" ]; then
  if [ "$build" = build ]; then bash scripts/build.sh; else ninja -C "$build" savro savro-modem-sim; fi
fi

coproc SIM { exec "$build/sim/savro-modem-sim" --listen 127.0.0.1:0 --quiet "$@"; }
sim_pid=$SIM_PID
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM

line=""
if ! read -t 10 -r line <&"${SIM[0]}" || [[ "$line" != "listening on "* ]]; then
  echo "The simulated modem did not start: ${line:-no answer}" >&2
  exit 1
fi
address=${line#listening on }
echo "Simulated modem at $address; close the window to stop it."
"$build/app/savro" "-a$address"
