#!/usr/bin/env bash
# How long one fault of the modem can hold the caller, and how fast a stop signal ends
# savro-monitor, against savro-modem-sim with the client's own time-outs (those the window
# runs with).
#
# Hold: savro-monitor --count 1 --interval-ms 0 against a modem with the fault from its
# first frame: the connect and the first fetch, which the window makes in one go at start-up
# (with -a), so the run's time is the longest the window can be held by that fault.
# Stop: SIGTERM once the modem shows that the monitor's wait has begun; the time until the
# monitor has ended.
#
#   bench/link_timing.sh [BUILD_DIR]      (default: build)
set -euo pipefail

build=${1:-build}
sim="$build/sim/savro-modem-sim"
monitor="$build/tools/savro-monitor"
for program in "$sim" "$monitor"; do
  [ -x "$program" ] || { echo "link_timing: $program is missing (build it first)" >&2; exit 1; }
done

work=$(mktemp -d)
simpid=
stop_sim() {
  if [ -n "$simpid" ]; then
    kill "$simpid" 2>/dev/null || true
    wait "$simpid" 2>/dev/null || true
  fi
  simpid=
}
trap 'stop_sim; rm -rf "$work"' EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Starts the simulated modem with the given options; sets $address. Its log goes to
# $work/sim.log.
start_sim() {
  stop_sim
  : > "$work/sim.log"
  "$sim" --listen 127.0.0.1:0 "$@" > "$work/sim.log" &
  simpid=$!
  for _ in $(seq 200); do
    address=$(sed -n 's/^listening on //p' "$work/sim.log")
    [ -n "$address" ] && return 0
    sleep 0.05
  done
  echo "link_timing: the simulator did not start" >&2
  exit 1
}

echo "Longest hold of one fault (connect and first fetch), default time-outs"
printf '%-28s %8s  %s\n' "fault" "ms" "reason"
hold() {
  start_sim "$@"
  local start end
  start=$(now_ms)
  "$monitor" --count 1 --interval-ms 0 "$address" > /dev/null 2> "$work/err" || true
  end=$(now_ms)
  printf '%-28s %8d  %s\n' "$*" $((end - start)) "$(sed -n 's/^reason: [^ ]* //p' "$work/err")"
}
hold --seed 1
hold --stall-greeting
hold --stall-after 0
hold --trickle-ms 4000
hold --drop-after 0
hold --bad-reply long
hold --bad-reply 421
hold --bad-reply malformed
hold --bad-reply endless
hold --data-from 127.0.0.2
hold --sessions 0
hold --short
hold --frame-bytes 100
hold --frame-bytes 100000

echo
echo "SIGTERM to the end of savro-monitor, in each wait"
printf '%-28s %8s\n' "state" "ms"
stop() {
  local label=$1 says=$2 interval=$3
  shift 3
  start_sim "$@"
  "$monitor" --interval-ms "$interval" "$address" > /dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 400); do
    grep -q -- "$says" "$work/sim.log" && break
    sleep 0.01
  done
  sleep 0.2  # well inside the wait
  local start end
  start=$(now_ms)
  kill -TERM "$pid"
  wait "$pid" || true
  end=$(now_ms)
  printf '%-28s %8d\n' "$label" $((end - start))
}
stop "waiting for the greeting" "fault: stalls" 0 --stall-greeting
stop "waiting for a stalled frame" "fault: stalls" 0 --stall-after 1
stop "reading a trickled frame" "fault: trickles" 0 --trickle-ms 2000
stop "between frames" "RETR savro:" 60000
