#!/usr/bin/env bash
# Screenshots of the web view (savro-monitor --web) in headless chromium, against simulated
# modems: DIR/web-fleet.png, the fleet page (a modem that refuses, one that stalls, the rest
# up), and DIR/web-modem.png, one modem's page once its persistence holds 32 frames (a 16QAM
# modem at 24 dB with an I/Q offset, so that its diagnosis names it and the ring of 20 dB has
# some samples outside it).
#   bash scripts/screenshot-web.sh DIR
# SAVRO_BUILD_DIR names the build folder (build/ by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SAVRO_BUILD_DIR:-build}
out=${1:?usage: screenshot-web.sh DIR}
for tool in /usr/bin/chromium /usr/bin/chromedriver /usr/bin/python3; do
  [ -x "$tool" ] || { echo "$tool is missing: bash scripts/setup.sh" >&2; exit 2; }
done
if [ ! -x "$build/tools/savro-monitor" ] || [ ! -x "$build/sim/savro-modem-sim" ]; then
  if [ "$build" = build ]; then bash scripts/build.sh; else ninja -C "$build" savro-monitor savro-modem-sim; fi
fi
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A simulator of COUNT modems with the options given; its addresses into $work/NAME.txt.
simulate() {
  local name=$1 count=$2
  shift 2
  "$build/sim/savro-modem-sim" --listen 127.0.0.1:0 --quiet --exit-with-parent --modems "$count" \
    --modems-out "$work/$name.txt" "$@" > "$work/$name.out" &
  pids+=($!)
  for _ in $(seq 100); do
    [ "$(wc -l < "$work/$name.out")" -ge "$count" ] && return
    sleep 0.1
  done
  echo "screenshot-web: the simulator did not start" >&2
  exit 1
}
simulate fleet 7 --snr 27 --seed 7
simulate west 1 --model PTV-Mz --modulation 16QAM --snr 24 --iq-offset 4,-2
simulate stalling 1 --stall-after 6
names=(north-dish south-dish east-1 east-2 harbour relay-7 ridge)
{
  k=0
  while read -r address _; do
    echo "$address ${names[$k]}"
    k=$((k + 1))
  done < <(grep -v '^#' "$work/fleet.txt")
  echo "$(grep -v '^#' "$work/west.txt" | cut -d' ' -f1) west-dish"
  echo "$(grep -v '^#' "$work/stalling.txt" | cut -d' ' -f1) mountain"
  echo "127.0.0.1:1 spare-uplink"  # nothing listens there: refused
} > "$work/modems.txt"

"$build/tools/savro-monitor" --modems "$work/modems.txt" --metrics-listen 127.0.0.1:0 --web \
  --interval-ms 250 > /dev/null 2> "$work/monitor.err" &
pids+=($!)
url=
for _ in $(seq 100); do
  url=$(sed -n 's/^savro-monitor: listening on //p' "$work/monitor.err")
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "screenshot-web: the monitor did not listen" >&2; exit 1; }

HOME="$work" TMPDIR="$work" /usr/bin/python3 - "http://$url" "$out" "$work" <<'PY'
import os, sys, time
sys.path.insert(0, "scripts")
import headless_chromium

base, out, work = sys.argv[1:4]
started = time.monotonic()
driver, driver_process = headless_chromium.start(os.path.join(work, "browser"))


def wait_for(what, script, timeout=30):
    deadline = time.monotonic() + timeout
    while not driver.execute_script(script):
        if time.monotonic() > deadline:
            raise SystemExit("screenshot-web: timed out waiting for " + what)
        time.sleep(0.1)


try:
    driver.set_window_size(1600, 720)
    # Half a minute of frames, for the sparklines and the trend.
    while time.monotonic() - started < 30:
        time.sleep(0.5)
    driver.get(base + "/")
    # The stalling modem fails, and is up again after its reconnect: shot while it fails.
    wait_for("the fleet", "return document.querySelectorAll('#rows tr[data-state=failing]')"
             ".length === 2 && document.querySelectorAll('#rows tr[data-state=up]').length === 8")
    driver.save_screenshot(os.path.join(out, "web-fleet.png"))
    driver.set_window_size(1280, 1250)
    driver.get(base + "/modems/west-dish")
    wait_for("a frame", "return document.getElementById('constellation').dataset.points === '1024'")
    first = int(driver.execute_script(
        "return document.getElementById('constellation').dataset.frame"))
    wait_for("32 frames of persistence", "return Number(document.getElementById('constellation')"
             ".dataset.frame) >= %d" % (first + 32), 60)
    driver.save_screenshot(os.path.join(out, "web-modem.png"))
finally:
    driver.quit()
    driver_process.terminate()
    driver_process.wait()
PY
echo "screenshot-web: $out/web-fleet.png $out/web-modem.png"
