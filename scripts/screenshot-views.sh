#!/usr/bin/env bash
# Screenshots under Xvfb of the window with each View item on, against the simulated modem
# with impairments, and of a replay: one PNG per view in OUT_DIR (build/screenshots/views by
# default): ideal-points, evm-ring, persistence, measurements, trend, square-aspect, all (every
# item on) and replay (the frames savro-monitor --save recorded, replayed to the last one,
# where the replay holds; and replay-measurements, the same with the panel).
#   bash scripts/screenshot-views.sh [OUT_DIR] [simulator options...]
# The simulator options default to --modulation 16QAM --snr 20 --phase-noise-deg 3
# --iq-offset 4,-2. SAVRO_BUILD_DIR names the build folder (build/ by default). Exits nonzero
# when a window shows no drawn frame within 30 s.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SAVRO_BUILD_DIR:-build}
out=${1:-$build/screenshots/views}
shift || true
options=("$@")
[ ${#options[@]} -gt 0 ] || options=(--modulation 16QAM --snr 20 --phase-noise-deg 3 --iq-offset 4,-2)

for tool in Xvfb import xwininfo convert; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: bash scripts/setup.sh" >&2; exit 2; }
done
for program in app/savro sim/savro-modem-sim tools/savro-monitor; do
  [ -x "$build/$program" ] || ninja -C "$build" savro savro-modem-sim savro-monitor
done
mkdir -p "$out"
source scripts/xvfb-session.sh
start_xvfb
start_modem "$build" "${options[@]}"

# Settings of the window's own: its outer size and the View values given as NAME=1.
settings() {
  printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n'
  printf '"DefaultWindowWidth"=dword:00000384\n"DefaultWindowHeight"=dword:00000258\n'
  local value
  for value in "$@"; do printf '"%s"=dword:%08x\n' "${value%=*}" "${value#*=}"; done
}

share() { convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:mean]' info:; }

# Runs savro with the settings and arguments given, waits for a drawn frame, lets the window
# collect for `settle` seconds more and saves it as NAME.png.
shoot() {
  local name=$1 settle=$2 title=$3
  shift 3
  local reg="$work/$name.reg" id="" pid
  settings ${views[@]+"${views[@]}"} >"$reg"
  SAVRO_REGISTRY="$reg" QT_QPA_PLATFORM=xcb "$build/app/savro" "$@" &
  pid=$!
  pids+=($pid)
  for _ in $(seq 60); do
    sleep 0.5
    id=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$title\"" | awk '{print $1}' | head -n1 || true)
    [ -n "$id" ] || continue
    import -window "$id" "$work/shot.png" 2>/dev/null || continue
    if awk -v g="$(share "$work/shot.png" '#A0A0A0')" 'BEGIN { exit !(g > 0.01) }'; then break; fi
    id=""
  done
  [ -n "$id" ] || { echo "No drawn frame appeared in the window \"$title\"" >&2; exit 1; }
  sleep "$settle"
  import -window "$id" "$out/$name.png"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$out/$name.png"
}

live="Savro ($address)"
views=(ViewIdealPoints=1); shoot ideal-points 1 "$live" "-a$address"
views=(ViewEvmRing=1 EvmLimitTenthsDb=200); shoot evm-ring 1 "$live" "-a$address"
views=(ViewPersistence=1); shoot persistence 8 "$live" "-a$address"
views=(ViewMeasurements=1); shoot measurements 1 "$live" "-a$address"
views=(ViewTrend=1); shoot trend 8 "$live" "-a$address"
views=(ViewSquareAspect=1); shoot square-aspect 1 "$live" "-a$address"
views=(ViewIdealPoints=1 ViewEvmRing=1 ViewPersistence=1 ViewMeasurements=1 ViewTrend=1
       ViewSquareAspect=1)
shoot all 8 "$live" "-a$address"

# Five frames recorded, then replayed to the last one, where the replay holds.
"$build/tools/savro-monitor" --count 5 --interval-ms 200 --save "$work/recording" "$address" >/dev/null
views=()
shoot replay 6 "Savro (replay $work/recording)" --replay "$work/recording"
views=(ViewMeasurements=1)
shoot replay-measurements 6 "Savro (replay $work/recording)" --replay "$work/recording"
