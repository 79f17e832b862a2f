#!/usr/bin/env bash
# N monitors sharing one modems file (--shard K/N) against several simulator processes, each
# monitor on a core of its own from core 2 on and the simulators on the cores after them:
# the frames achieved against the frames expected over a steady window (every shard's lines
# together), frames late (a gap of more than 1.5 intervals) and missed (the intervals such
# gaps skip), the failures, and each shard's modems, frames and CPU per frame (to set beside
# one monitor's at 1 000 modems, bench/fleet_monitor.sh).
#
#   bench/fleet_shards.sh [BUILD_DIR] [SECONDS] [MODEMS] [SHARDS] [SIMULATORS] [INTERVAL_MS]
#   (defaults: build, 60, 10000, 4, 4, 1000)
#
# Each simulated modem takes two threads of its simulator: 10 000 modems are some 20 000
# threads, which must fit under the machine's pid_max (/proc/sys/kernel/pid_max). On one
# machine the simulators' listeners, both ends of every control connection and each fetch's
# data listener and connection all take ports of the one ephemeral range
# (/proc/sys/net/ipv4/ip_local_port_range, 28 232 ports by default): near 10 000 modems the
# range is nearly full, and the monitors' time goes to the kernel's search for a free port in
# bind() (perf: inet_csk_get_port), a limit of the test rig, not of modems on other hosts.
set -euo pipefail

build=${1:-build}
seconds=${2:-60}
modems=${3:-10000}
shards=${4:-4}
sims=${5:-4}
interval_ms=${6:-1000}
sim="$build/sim/savro-modem-sim"
monitor="$build/tools/savro-monitor"
for program in "$sim" "$monitor" /usr/bin/taskset; do
  [ -x "$program" ] || { echo "fleet_shards: $program is missing" >&2; exit 1; }
done
cores=$(nproc)
first_sim_core=$((2 + shards))
[ "$cores" -gt "$first_sim_core" ] ||
  { echo "fleet_shards: needs more than $first_sim_core cores" >&2; exit 1; }
ulimit -n "$(ulimit -Hn)"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# The simulators, each with its share of the modems; their names made unique (p1-sim-7).
per_sim=$((modems / sims))
for j in $(seq 1 "$sims"); do
  mkfifo "$work/sim-$j.out"
  taskset -c "$first_sim_core-$((cores - 1))" "$sim" --listen 127.0.0.1:0 --quiet \
    --modems "$per_sim" --modems-out "$work/sim-$j.txt" --latency-ms 20 > "$work/sim-$j.out" &
  pids+=($!)
  exec {fd}< "$work/sim-$j.out"
  read -r -t 60 _ <&"$fd" || { echo "fleet_shards: simulator $j did not start" >&2; exit 1; }
  cat <&"$fd" > /dev/null &
  pids+=($!)
  grep -v '^#' "$work/sim-$j.txt" | sed "s/ sim-/ p$j-sim-/" >> "$work/modems.txt"
done
total=$(wc -l < "$work/modems.txt")

monitors=()
for k in $(seq 1 "$shards"); do
  taskset -c $((1 + k)) "$monitor" --modems "$work/modems.txt" --shard "$k/$shards" \
    --interval-ms "$interval_ms" --timestamps > "$work/lines-$k.tsv" 2> "$work/err-$k.txt" &
  monitors+=($!)
  pids+=($!)
done
sleep $((interval_ms / 1000 + 5))
t0=$(date +%s.%N)
c0=()
for pid in "${monitors[@]}"; do c0+=("$(cpu_ticks "$pid")"); done
sleep "$seconds"
t1=$(date +%s.%N)
c1=()
for pid in "${monitors[@]}"; do c1+=("$(cpu_ticks "$pid")"); done
for pid in "${monitors[@]}"; do kill "$pid"; wait "$pid" || true; done

read -r achieved expected late missed silent < <(python3 "$(dirname "$0")/frame_gaps.py" \
  "$t0" "$t1" "$interval_ms" "$total" "$work"/lines-*.tsv)
failures=$(cat "$work"/err-*.txt | grep -c ': reason: ' || true)
# "NAME: reason: HOST:PORT: WHAT": what happened, counted.
reasons=$(cat "$work"/err-*.txt | sed -n 's/^.*: reason: [^ ]*:[0-9]*: //p' | sort | uniq -c |
          awk '{n = $1; $1 = ""; printf "%s%d x%s", sep, n, $0; sep = ", "}')
hz=$(getconf CLK_TCK)
awk -v n="$total" -v shards="$shards" -v sims="$sims" -v iv="$interval_ms" -v t0="$t0" -v t1="$t1" \
    -v a="$achieved" -v e="$expected" -v late="$late" -v missed="$missed" -v silent="$silent" \
    -v fails="$failures" -v reasons="$reasons" 'BEGIN {
  printf "%d modems in %d shards, %d simulators, a frame every %d ms, 20 ms latency, %.0f s window\n", n, shards, sims, iv, t1 - t0
  printf "  frames:      %d of %d expected (%.2f %%); %d late, %d missed; %d modems without a frame\n", a, e, 100 * a / e, late, missed, silent
  printf "  failures:    %d%s\n", fails, (fails > 0 ? " (" reasons ")" : "")
}'
cpu_all=0
for k in $(seq 1 "$shards"); do
  read -r frames _ < <(python3 "$(dirname "$0")/frame_gaps.py" "$t0" "$t1" "$interval_ms" 0 \
    "$work/lines-$k.tsv")
  watched=$(cut -f2 "$work/lines-$k.tsv" | sort -u | wc -l)
  ticks=$((${c1[k - 1]} - ${c0[k - 1]}))
  cpu_all=$((cpu_all + ticks))
  awk -v k="$k" -v n="$shards" -v m="$watched" -v f="$frames" -v t="$ticks" -v hz="$hz" \
      -v w="$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')" 'BEGIN {
    printf "  shard %d/%d:   %d modems, %d frames; %.1f %% of one core, %.1f us a frame\n", k, n, m, f, 100 * t / hz / w, (f > 0 ? 1e6 * t / hz / f : 0)
  }'
done
awk -v t="$cpu_all" -v hz="$hz" -v a="$achieved" 'BEGIN {
  printf "  all shards:  %.1f us of CPU a frame\n", (a > 0 ? 1e6 * t / hz / a : 0)
}'
