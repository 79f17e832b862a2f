#!/usr/bin/env bash
# Takes a screenshot of the real window under Xvfb: starts a virtual display, the simulated
# modem on a free loopback port and "savro -a127.0.0.1:PORT" on it, waits until the window
# shows a drawn frame (its gray title band and white markers), and saves the window as a PNG.
#   bash scripts/screenshot-window.sh [OUT.png] [simulator options...]
# OUT.png defaults to build/screenshots/savro-window.png; SAVRO_BUILD_DIR names the build
# folder (build/ by default). Exits nonzero when no drawn frame appeared within 30 s.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SAVRO_BUILD_DIR:-build}
out=${1:-$build/screenshots/savro-window.png}
shift || true

for tool in Xvfb import xwininfo convert; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: bash scripts/setup.sh" >&2; exit 2; }
done
if [ ! -x "$build/app/savro" ] || [ ! -x "$build/sim/savro-modem-sim" ]; then
  if [ "$build" = build ]; then bash scripts/build.sh; else ninja -C "$build" savro savro-modem-sim; fi
fi
mkdir -p "$(dirname "$out")"
source scripts/xvfb-session.sh
start_xvfb
start_modem "$build" "$@"

# Settings of its own, with the window's outer size.
printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n"DefaultWindowWidth"=dword:00000320\n"DefaultWindowHeight"=dword:00000258\n' \
  >"$work/Savro.reg"
SAVRO_REGISTRY="$work/Savro.reg" QT_QPA_PLATFORM=xcb "$build/app/savro" "-a$address" &
pids+=($!)

# Fraction of the image's pixels that have the colour. The gray band is drawn only with a frame
# of samples, so gray and white together mean a drawn constellation.
share() { convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:mean]' info:; }

title="Savro ($address)"
for _ in $(seq 60); do
  sleep 0.5
  id=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$title\"" | awk '{print $1}' | head -n1 || true)
  [ -n "$id" ] || continue
  import -window "$id" "$work/shot.png" 2>/dev/null || continue
  gray=$(share "$work/shot.png" '#A0A0A0')
  white=$(share "$work/shot.png" '#FFFFFF')
  if awk -v g="$gray" -v w="$white" 'BEGIN { exit !(g > 0.01 && w > 0.005) }'; then
    cp "$work/shot.png" "$out"
    echo "$out: the window \"$title\" with a drawn frame"
    exit 0
  fi
done
echo "No drawn frame appeared in the window \"$title\"" >&2
exit 1
