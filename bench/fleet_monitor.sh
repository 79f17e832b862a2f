#!/usr/bin/env bash
# The monitor watching a simulated fleet, pinned to 2 cores (the simulator on others):
#   A  1 000 modems, a frame a second each, 20 ms latency
#   B  1 000 modems, a frame every 5 s each, 600 ms latency
#   C  as B, with PORT and RETR sent together (--pipeline-retr)
# For each: frames achieved against frames expected over a steady window (after the first
# connects), frames late (a gap of more than 1.5 intervals) and missed (the intervals such
# gaps skip), the monitor's CPU per modem, its resident memory, the mean fetch time against
# the floor of three round trips (PORT, RETR with its 150 and the data connection, the final
# 226), and the TIME_WAIT sockets left on the machine at the end.
#
#   bench/fleet_monitor.sh [BUILD_DIR] [SECONDS] [MODEMS]   (defaults: build, 60, 1000)
set -euo pipefail

build=${1:-build}
seconds=${2:-60}
modems=${3:-1000}
sim="$build/sim/savro-modem-sim"
monitor="$build/tools/savro-monitor"
for program in "$sim" "$monitor" /usr/bin/curl /usr/bin/taskset; do
  [ -x "$program" ] || { echo "fleet_monitor: $program is missing" >&2; exit 1; }
done
cores=$(nproc)
[ "$cores" -ge 4 ] || { echo "fleet_monitor: needs at least 4 cores (2 for the monitor)" >&2; exit 1; }
ulimit -n "$(ulimit -Hn)"

work=$(mktemp -d)
simpid= monpid=
cleanup() {
  for pid in $monpid $simpid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The metrics port the monitor was given by the system, from its line on standard error.
metrics_port() {
  local line
  for _ in $(seq 200); do
    line=$(sed -n 's/^savro-monitor: listening on 127\.0\.0\.1://p' "$1")
    [ -n "$line" ] && { echo "$line"; return 0; }
    sleep 0.05
  done
  echo "fleet_monitor: the monitor did not name its metrics port" >&2
  return 1
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
system_ticks() { awk '{print $15}' "/proc/$1/stat"; }
metric_sum() {  # the sum over modems of a metric of the exposition
  curl -s --max-time 10 "http://127.0.0.1:$1/metrics" | awk -v name="$2" '$1 ~ "^"name"[{]" {s += $2} END {printf "%.6f", s}'
}

run() {
  local label=$1 interval_ms=$2 latency_ms=$3
  shift 3
  rm -f "$work"/*
  mkfifo "$work/sim.out"
  taskset -c 2-$((cores - 1)) "$sim" --listen 127.0.0.1:0 --quiet --modems "$modems" \
    --modems-out "$work/modems.txt" --latency-ms "$latency_ms" > "$work/sim.out" &
  simpid=$!
  exec 3< "$work/sim.out"
  read -r -t 30 _ <&3 || { echo "fleet_monitor: the simulator did not start" >&2; exit 1; }
  cat <&3 > /dev/null &
  local port
  taskset -c 0,1 "$monitor" --modems "$work/modems.txt" --interval-ms "$interval_ms" --timestamps \
    --metrics-listen 127.0.0.1:0 "$@" > "$work/lines.tsv" 2> "$work/err.txt" &
  monpid=$!
  port=$(metrics_port "$work/err.txt")
  # The window starts once every modem has had time to connect and fetch (about ten round
  # trips and an interval), and runs for SECONDS.
  local warm=$(((10 * latency_ms + interval_ms) / 1000 + 3))
  sleep "$warm"
  local t0 c0 s0 f0 n0
  t0=$(date +%s.%N) c0=$(cpu_ticks "$monpid") s0=$(system_ticks "$monpid")
  f0=$(metric_sum "$port" savro_fetch_duration_seconds_sum)
  n0=$(metric_sum "$port" savro_fetch_duration_seconds_count)
  sleep "$seconds"
  local t1 c1 s1 f1 n1 rss hwm timewait
  t1=$(date +%s.%N) c1=$(cpu_ticks "$monpid") s1=$(system_ticks "$monpid")
  f1=$(metric_sum "$port" savro_fetch_duration_seconds_sum)
  n1=$(metric_sum "$port" savro_fetch_duration_seconds_count)
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$monpid/status")
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$monpid/status")
  timewait=$(ss -tan state time-wait | tail -n +2 | wc -l)
  kill "$monpid"; wait "$monpid" || true; monpid=
  kill "$simpid"; wait "$simpid" 2>/dev/null || true; simpid=
  exec 3<&-
  local failures reasons
  failures=$(grep -c ': reason: ' "$work/err.txt" || true)
  # "NAME: reason: HOST:PORT: WHAT": what happened, counted.
  reasons=$(sed -n 's/^.*: reason: [^ ]*:[0-9]*: //p' "$work/err.txt" | sort | uniq -c |
            awk '{n = $1; $1 = ""; printf "%s%d x%s", sep, n, $0; sep = ", "}')
  python3 "$(dirname "$0")/frame_gaps.py" "$t0" "$t1" "$interval_ms" "$modems" "$work/lines.tsv" \
    > "$work/frames.txt"
  read -r achieved expected late missed silent < "$work/frames.txt"
  awk -v label="$label" -v n="$modems" -v iv="$interval_ms" -v lat="$latency_ms" \
      -v t0="$t0" -v t1="$t1" -v c0="$c0" -v c1="$c1" -v s0="$s0" -v s1="$s1" -v hz="$(getconf CLK_TCK)" \
      -v a="$achieved" -v e="$expected" -v late="$late" -v missed="$missed" -v silent="$silent" \
      -v f0="$f0" -v f1="$f1" -v n0="$n0" -v n1="$n1" -v rss="$rss" -v hwm="$hwm" \
      -v tw="$timewait" -v fails="$failures" -v reasons="$reasons" 'BEGIN {
    window = t1 - t0; cpu = (c1 - c0) / hz
    printf "%s: %d modems, a frame every %d ms, %d ms latency, %.0f s window\n", label, n, iv, lat, window
    printf "  frames:      %d of %d expected (%.2f %%); %d late, %d missed; %d modems without a frame\n", a, e, 100 * a / e, late, missed, silent
    printf "  failures:    %d%s\n", fails, (fails > 0 ? " (" reasons ")" : "")
    printf "  cpu:         %.3f s of %.0f s (%.1f %% of one core; %.1f us per modem a second, %.1f us a frame; %.0f %% in the kernel)\n", cpu, window, 100 * cpu / window, 1e6 * cpu / window / n, (a > 0 ? 1e6 * cpu / a : 0), (c1 > c0 ? 100 * (s1 - s0) / (c1 - c0) : 0)
    printf "  memory:      %.1f MiB resident (%.1f MiB at most; %.1f KiB a modem)\n", rss / 1024, hwm / 1024, rss / n
    if (n1 > n0) {
      mean = (f1 - f0) / (n1 - n0); floor = 3 * lat / 1000
      printf "  fetch:       %.1f ms mean over %d fetches; the floor of 3 round trips is %.0f ms", 1000 * mean, n1 - n0, 1000 * floor
      if (floor > 0) printf " (%.2f times it)", mean / floor
      printf "\n"
    }
    printf "  TIME_WAIT:   %d sockets at the end\n", tw
  }'
}

run A 1000 20
run B 5000 600
run C 5000 600 --pipeline-retr
