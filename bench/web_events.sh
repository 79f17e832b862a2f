#!/usr/bin/env bash
# The web view's event stream under load: the monitor watching 1 000 simulated modems at 1 Hz
# (20 ms latency), pinned to two cores (the simulator and the clients on others), over a
# steady window of SECONDS, three ways, ROUNDS times in turn (the machine's other work varies):
#   plain    without --web
#   web      with --web, no client
#   clients  with --web and CLIENTS clients following /api/v1/events (every modem's events)
# For each: frames against those expected, frames late (a gap of more than 1.5 intervals),
# the monitor's CPU per frame and its resident memory; for the clients, the events and bytes
# they got; at the end the medians of the CPU per frame. In the last round, beside the
# clients, a client that stops reading, STALLS times over: the seconds until the monitor drops
# it, and the monitor's resident memory meanwhile.
#
#   bench/web_events.sh [BUILD_DIR] [SECONDS] [MODEMS] [CLIENTS] [STALLS] [ROUNDS]
#                        (defaults: build, 60, 1000, 50, 10, 3)
# MONITOR_CORES (2,3) and OTHER_CORES (4-14) choose the cores.
set -euo pipefail

build=${1:-build}
seconds=${2:-60}
modems=${3:-1000}
clients=${4:-50}
stalls=${5:-10}
rounds=${6:-3}
monitor_cores=${MONITOR_CORES:-2,3}
other_cores=${OTHER_CORES:-4-14}
here=$(cd "$(dirname "$0")" && pwd)
sim="$build/sim/savro-modem-sim"
monitor="$build/tools/savro-monitor"
for program in "$sim" "$monitor" /usr/bin/python3 /usr/bin/taskset; do
  [ -x "$program" ] || { echo "web_events: $program is missing" >&2; exit 1; }
done
ulimit -n "$(ulimit -Hn)"

work=$(mktemp -d)
simpid= monpid=
cleanup() {
  for pid in $monpid $simpid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kib() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }

mkfifo "$work/sim.out"
taskset -c "$other_cores" "$sim" --listen 127.0.0.1:0 --quiet --modems "$modems" \
  --modems-out "$work/modems.txt" --latency-ms 20 > "$work/sim.out" &
simpid=$!
exec 3< "$work/sim.out"
read -r -t 60 _ <&3 || { echo "web_events: the simulator did not start" >&2; exit 1; }
cat <&3 > /dev/null &

# Starts the monitor with the options given; sets monpid and address.
start_monitor() {
  rm -f "$work/err.txt" "$work/lines.tsv"
  taskset -c "$monitor_cores" "$monitor" --modems "$work/modems.txt" --interval-ms 1000 \
    --timestamps --metrics-listen 127.0.0.1:0 "$@" > "$work/lines.tsv" 2> "$work/err.txt" &
  monpid=$!
  address=
  for _ in $(seq 100); do
    address=$(sed -n 's/^savro-monitor: listening on //p' "$work/err.txt" 2>/dev/null)
    [ -n "$address" ] && break
    sleep 0.1
  done
  [ -n "$address" ] || { echo "web_events: the monitor did not listen" >&2; exit 1; }
}

stop_monitor() {
  kill "$monpid"; wait "$monpid" || true; monpid=
}

# Frames of the window [t0, t1] of the lines: "achieved expected late missed silent".
frames() {
  python3 "$here/frame_gaps.py" "$1" "$2" 1000 "$modems" "$work/lines.tsv"
}

declare -A per_frame
declare -A all_frames
run() {
  local label=$1 followers=$2
  shift 2
  start_monitor "$@"
  sleep 5  # every modem connected and fetching
  local followed=""
  if [ "$followers" -gt 0 ]; then
    taskset -c "$other_cores" python3 "$here/web_clients.py" follow "$address" "$followers" \
      $((seconds + 4)) > "$work/clients.txt" &
    followed=$!
    sleep 2
  fi
  local t0 c0 t1 c1 rss
  t0=$(date +%s.%N) c0=$(cpu_ticks "$monpid")
  sleep "$seconds"
  t1=$(date +%s.%N) c1=$(cpu_ticks "$monpid") rss=$(rss_kib "$monpid")
  : > "$work/stalls.txt"
  if [ -n "$followed" ]; then
    if [ "$stalls" -gt 0 ] && [ "$round" -eq "$rounds" ]; then stall_clients; fi
    wait "$followed"
  fi
  stop_monitor
  read -r achieved expected late _ < <(frames "$t0" "$t1")
  per_frame[$label]=$(awk -v c0="$c0" -v c1="$c1" -v hz="$(getconf CLK_TCK)" -v a="$achieved" \
                      'BEGIN {printf "%.1f", 1e6 * (c1 - c0) / hz / a}')
  all_frames[$label]="${all_frames[$label]:-} ${per_frame[$label]}"
  awk -v label="$label" -v t0="$t0" -v t1="$t1" -v c0="$c0" -v c1="$c1" \
      -v hz="$(getconf CLK_TCK)" -v a="$achieved" -v e="$expected" -v late="$late" \
      -v rss="$rss" -v n="$modems" -v us="${per_frame[$label]}" 'BEGIN {
    window = t1 - t0; cpu = (c1 - c0) / hz
    printf "%-8s frames %d of %d (%.2f %%), %d late; cpu %.1f %% of one core, %s us a frame; %.1f MiB resident\n", label, a, e, 100 * a / e, late, 100 * cpu / window, us, rss / 1024
  }'
  if [ -n "$followed" ]; then
    read -r n events bytes fewest closed < "$work/clients.txt"
    awk -v n="$n" -v ev="$events" -v b="$bytes" -v few="$fewest" -v closed="$closed" \
        -v s="$((seconds + 4))" 'BEGIN {
      printf "         %d clients: %d events (%.0f a second each), %.1f MB (%.0f KB/s each); the fewest %d; %d closed by the monitor\n", n, ev, ev / n / s, b / 1e6, b / n / s / 1e3, few, closed
    }'
    cat "$work/stalls.txt"
  fi
}

# Clients that stop reading, one after the other, beside the followers.
stall_clients() {
  : > "$work/stalls.txt"
  local before most k
  before=$(rss_kib "$monpid")
  most=$before
  for k in $(seq "$stalls"); do
    taskset -c "$other_cores" python3 "$here/web_clients.py" stall "$address" 30 \
      > "$work/stall.txt" &
    local stalled=$!
    while kill -0 "$stalled" 2>/dev/null; do
      local now
      now=$(rss_kib "$monpid")
      [ "$now" -gt "$most" ] && most=$now
      sleep 0.2
    done
    wait "$stalled" || true
    echo "         stalled client $k: dropped after $(cat "$work/stall.txt") s" >> "$work/stalls.txt"
  done
  awk -v b="$before" -v m="$most" -v a="$(rss_kib "$monpid")" 'BEGIN {
    printf "         resident memory: %.1f MiB before the stalled clients, %.1f MiB at most, %.1f MiB after\n", b / 1024, m / 1024, a / 1024
  }' >> "$work/stalls.txt"
}

median() { tr ' ' '\n' <<< "$1" | grep . | sort -n | awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

echo "$modems modems at 1 Hz, 20 ms latency, windows of $seconds s; the monitor on cores $monitor_cores"
for round in $(seq "$rounds"); do
  echo "round $round"
  run plain 0
  run web 0 --web
  run clients "$clients" --web
done
awk -v p="$(median "${all_frames[plain]}")" -v w="$(median "${all_frames[web]}")" \
    -v c="$(median "${all_frames[clients]}")" -v n="$rounds" 'BEGIN {
  printf "CPU a frame, the median of %d rounds: %.1f us plain, %.1f us with --web (%+.1f %%), %.1f us with the clients (%+.1f %% over plain, %+.1f %% over --web)\n", n, p, w, 100 * (w / p - 1), c, 100 * (c / p - 1), 100 * (c / w - 1)
}'
