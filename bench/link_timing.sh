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
# Each row names the bound a caller can count on, and says "over" where the figure is past
# it. These are the bounds on real time that the tests leave to a measurement (a test on a
# loaded machine cannot hold them): a failure within a few of the client's waits (4 waits
# and 2 s), a whole fetch or connect within the deadline the settings give it, a stop within
# 3 s, and commands sent together over a long link answered within one delay, not one each.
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

# The default single wait of the client, and the bound of a failure it gives.
wait_ms=5000
fault_bound=$((4 * wait_ms + 2000))

# A figure against its bound: "LOW-HIGH" (ms) in the bound column, and "over" or "under"
# after the figure when it is outside.
row() {
  local label=$1 ms=$2 low=$3 high=$4 rest=${5:-}
  local mark=""
  [ "$ms" -gt "$high" ] && mark="over"
  [ "$ms" -lt "$low" ] && mark="under"
  printf '%-36s %8d  %-12s %-5s %s\n' "$label" "$ms" "$low-$high" "$mark" "$rest"
}

echo "Longest hold of one fault (connect and first fetch), default time-outs"
printf '%-36s %8s  %-12s %-5s %s\n' "fault" "ms" "bound" "" "reason"
# hold [--monitor "OPTIONS"] [--bound LOW HIGH] SIM_OPTIONS...
hold() {
  local options="" low=0 high=$fault_bound
  if [ "${1:-}" = "--monitor" ]; then options=$2; shift 2; fi
  if [ "${1:-}" = "--bound" ]; then low=$2; high=$3; shift 3; fi
  start_sim "$@"
  local start end
  start=$(now_ms)
  # shellcheck disable=SC2086 # the monitor's options are words
  "$monitor" $options --count 1 --interval-ms 0 "$address" > /dev/null 2> "$work/err" || true
  end=$(now_ms)
  row "$* ${options}" $((end - start)) "$low" "$high" \
    "$(sed -n 's/^reason: [^ ]* //p' "$work/err")"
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
# The whole fetch and the whole connect within the deadlines given (FetchTimeoutMs and
# ConnectTimeoutMs, here --timeout-ms), well before the single waits would end them.
hold --monitor "--timeout-ms 600" --bound 550 1500 --trickle-ms 100
hold --monitor "--timeout-ms 500" --bound 450 1200 --stall-greeting

start=$(now_ms)
"$monitor" --count 1 --interval-ms 0 no-such-modem.invalid > /dev/null 2> "$work/err" || true
row "a name that does not resolve" $(($(now_ms) - start)) 0 3000 \
  "$(sed -n 's/^reason: [^ ]* //p' "$work/err")"

echo
echo "SIGTERM to the end of savro-monitor, in each wait"
printf '%-36s %8s  %-12s\n' "state" "ms" "bound"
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
  row "$label" $((end - start)) 0 3000
}
stop "waiting for the greeting" "fault: stalls" 0 --stall-greeting
stop "waiting for a stalled frame" "fault: stalls" 0 --stall-after 1
stop "reading a trickled frame" "fault: trickles" 0 --trickle-ms 2000
stop "between frames" "RETR savro:" 60000

echo
echo "Six commands sent together over a link of 300 ms: their replies come within one delay"
printf '%-36s %8s  %-12s\n' "link" "ms" "bound"
start_sim --modems 1 --latency-ms 300
exec 4<>"/dev/tcp/${address%:*}/${address##*:}"
read -r -t 10 _ <&4  # the greeting
start=$(now_ms)
printf 'USER rdx7310\r\nPASS\r\nNOOP\r\nSYST\r\nNOOP\r\nTYPE I\r\n' >&4
for _ in 1 2 3 4 5 6; do read -r -t 10 _ <&4; done
row "300 ms latency, six replies" $(($(now_ms) - start)) 300 900
exec 4<&-
