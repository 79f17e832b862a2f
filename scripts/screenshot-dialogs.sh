#!/usr/bin/env bash
# Screenshots of the three dialogs under Xvfb, as the X display shows them: "Select Modem",
# "Set Caption Text", and "Modem reFLASH" twice (as it opens, with the target list dropped
# down, and while it polls the simulated modem after an upload, with its progress bar).
#   bash scripts/screenshot-dialogs.sh [OUTDIR]
# OUTDIR defaults to build/screenshots; SAVRO_BUILD_DIR names the build folder (build/ by
# default). Exits nonzero when a dialog could not be shot.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SAVRO_BUILD_DIR:-build}
out=${1:-$build/screenshots}

for tool in Xvfb import xwininfo; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: bash scripts/setup.sh" >&2; exit 2; }
done
if [ ! -x "$build/tests/dialogs/dialog-screenshots" ] || [ ! -x "$build/sim/savro-modem-sim" ]; then
  if [ "$build" = build ]; then bash scripts/build.sh; fi
  ninja -C "$build" dialog-screenshots savro-modem-sim
fi
mkdir -p "$out"
source scripts/xvfb-session.sh
start_xvfb
# A modem that takes the upload and then reports progress without ever completing.
mkdir -p "$work/modem"
start_modem "$build" --upload-dir "$work/modem" --status-replies "40 of 120"

# Settings of their own: the reFLASH dialog opens with a file and the target "app:".
image="$work/images/modem-app-2.4.1.bin"
mkdir -p "$work/images"
head -c 65536 /dev/urandom >"$image"
printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n"DataFile"="%s"\n"ImageType"=dword:00000001\n' \
  "$image" >"$work/Savro.reg"
SAVRO_REGISTRY="$work/Savro.reg" QT_QPA_PLATFORM=xcb \
  "$build/tests/dialogs/dialog-screenshots" "$out" "$address" "$image"
