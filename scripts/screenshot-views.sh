#!/usr/bin/env bash
# Screenshots under Xvfb of the window with each View item on, against the simulated modem
# with impairments, and of a replay: one PNG per view in OUT_DIR (build/screenshots/views by
# default): ideal-points, evm-ring, persistence, measurements, trend, square-aspect,
# axis-labels, peak-marker, all (every item on) and replay (the frames savro-monitor --save
# recorded, replayed to the last one, where the replay holds; and replay-measurements, the
# same with the panel). Then, at 400x300, 800x600 and 1920x1080, all-WxH (every item on),
# tools-WxH (a sample picked with a click, the plot zoomed in about it by two notches of the
# wheel, the peak marker on) and tools-panel-WxH (the same with the panel switched on from the
# keyboard, Alt+V then M, where the readout then goes).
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

for tool in Xvfb import xwininfo convert xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: bash scripts/setup.sh" >&2; exit 2; }
done
for program in app/savro sim/savro-modem-sim tools/savro-monitor; do
  [ -x "$build/$program" ] || ninja -C "$build" savro savro-modem-sim savro-monitor
done
mkdir -p "$out"
source scripts/xvfb-session.sh
start_xvfb 1920x1200
start_modem "$build" "${options[@]}"

# Settings of the window's own: its outer size ($size, 900x600 unless set) and the View values
# given as NAME=1.
size=900x600
settings() {
  printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n'
  printf '"DefaultWindowWidth"=dword:%08x\n"DefaultWindowHeight"=dword:%08x\n' "${size%x*}" "${size#*x}"
  local value
  for value in "$@"; do printf '"%s"=dword:%08x\n' "${value%=*}" "${value#*=}"; done
}

share() { convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:mean]' info:; }

# Runs savro with the settings and arguments given, waits for a drawn frame, lets the window
# collect for `settle` seconds more, runs the function named by $act (if set) with the
# window's id and saves it as NAME.png.
act=""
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
  [ -z "$act" ] || "$act" "$id"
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
views=(ViewAxisLabels=1); shoot axis-labels 1 "$live" "-a$address"
views=(ViewPeakMarker=1); shoot peak-marker 1 "$live" "-a$address"
every=(ViewIdealPoints=1 ViewEvmRing=1 ViewPersistence=1 ViewMeasurements=1 ViewTrend=1
       ViewSquareAspect=1 ViewAxisLabels=1 ViewPeakMarker=1)
views=("${every[@]}")
shoot all 8 "$live" "-a$address"

# Five frames recorded, then replayed to the last one, where the replay holds.
"$build/tools/savro-monitor" --count 5 --interval-ms 200 --save "$work/recording" "$address" >/dev/null
views=()
shoot replay 6 "Savro (replay $work/recording)" --replay "$work/recording"
views=(ViewMeasurements=1)
shoot replay-measurements 6 "Savro (replay $work/recording)" --replay "$work/recording"

# The tools at three sizes. With only the peak marker on, the plot fills the client area under
# the menu bar and the band: the picture is held (View > Hold from the keyboard, Alt+V then H),
# the click goes to the 16QAM point (160, 96), where the samples cluster, and the wheel turns
# there.
pick_and_zoom() {
  local id=$1 top width height x y
  eval "$(xwininfo -id "$id" | awk '/Width:/ {print "width=" $2} /Height:/ {print "height=" $2}')"
  import -window "$id" "$work/before.png"
  # The band's first row: the client area starts there.
  convert "$work/before.png" -crop 1x200+2+0 txt:"$work/column.txt"
  top=$(grep -m1 -i '#A0A0A0' "$work/column.txt" | sed 's/^0,\([0-9]*\):.*/\1/')
  x=$((width * 160 / 255))
  y=$((top + 16 + (height - top - 16) * (255 - 96) / 255))
  xdotool windowfocus --sync "$id" key alt+v h
  sleep 1
  xdotool mousemove --window "$id" "$x" "$y" click 1
  sleep 1
  xdotool mousemove --window "$id" "$x" "$y" click 4 click 4
  sleep 1
}
panel_from_keyboard() {
  pick_and_zoom "$1"
  xdotool windowfocus --sync "$1" key alt+v m
  sleep 2
}
for size in 400x300 800x600 1920x1080; do
  views=("${every[@]}"); act=""
  shoot "all-$size" 8 "$live" "-a$address"
  views=(ViewPeakMarker=1); act=pick_and_zoom
  shoot "tools-$size" 2 "$live" "-a$address"
  act=panel_from_keyboard
  shoot "tools-panel-$size" 2 "$live" "-a$address"
done
