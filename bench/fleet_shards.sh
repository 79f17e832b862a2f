#!/usr/bin/env bash
# N monitors sharing one modems file (--shard K/N) against several simulator processes, each
# monitor on a core of its own and the simulators on the cores after them: the frames
# achieved against the frames expected over a steady window (every shard's lines together),
# frames late (a gap of more than 1.5 intervals) and missed (the intervals such gaps skip),
# the failures, and each shard's modems, frames and CPU per frame (to set beside one
# monitor's at 1 000 modems: the same script with 1000 modems and 1 shard).
#
#   bench/fleet_shards.sh [BUILD_DIR] [SECONDS] [MODEMS] [SHARDS] [SIMULATORS] [INTERVAL_MS]
#   (defaults: build, 60, 10000, 4, 4, 1000)
#
#   SAVRO_BENCH_CORES   the cores to use, as taskset reads them (default 2 to the last):
#                       the first SHARDS take a monitor each, the rest the simulators
#   SAVRO_BENCH_NETNS   "host" to stay on this machine's network (see below)
#
# The network. A monitor's host and its modems' hosts each have ports of their own; on one
# machine, the simulators' listeners, both ends of every control connection, each fetch's
# data listener and connection and the TIME_WAIT sockets the modems keep all take ports of
# one range, and near 10 000 modems the monitors' time went to the kernel's search for a
# free port in bind() (perf: inet_csk_get_port), a limit of the rig. So the benchmark makes
# two network namespaces (unshare --net as root, with --map-root-user otherwise), joined by
# a veth pair, as a monitors' host and its modems' network:
#  - the monitors' namespace, 10.200.0.1, holds only the monitors' sockets: a control
#    connection a modem and each fetch's data listener and connection. Its port range is
#    the kernel's default, as on a host nobody tuned, and the monitors and their FTP client
#    run exactly as in production (the data listener bound to the control connection's
#    local address, on a port the system picks);
#  - the modems' namespace: simulator J listens on an address of its own, 10.200.1.J, and
#    its data connections come from there. Its port range is widened (1024-65535, private
#    to it), as its modems stand for as many hosts.
# Neither namespace takes ports from the machine's other programs or meets theirs. Without
# namespaces (none can be made, or SAVRO_BENCH_NETNS=host) the script says so and runs on
# the machine's loopback, the simulators on 127.0.1.J and the monitors on 127.0.0.1.
#
# Each simulated modem's session takes a thread of its simulator, and with the link's latency
# (20 ms) another: 10 000 modems are some 20 000 threads, which must fit under the machine's
# pid_max (/proc/sys/kernel/pid_max) beside what already runs; each simulator needs three
# descriptors a modem (listener, control and data connections), each monitor as many, under
# the hard limit of open files (ulimit -Hn). Both are checked before anything starts.
set -euo pipefail

say() { echo "fleet_shards: $*" >&2; }

if [ "${SAVRO_BENCH_NETNS:-}" != host ] && [ "${SAVRO_BENCH_NETNS:-}" != own ]; then
  if [ "$(id -u)" -eq 0 ]; then unshare=(unshare --net); else unshare=(unshare --net --map-root-user); fi
  if "${unshare[@]}" true 2>/dev/null; then
    export SAVRO_BENCH_NETNS=own
    exec "${unshare[@]}" -- bash "$0" "$@"
  fi
  say "cannot make a network namespace of its own (${unshare[*]} failed): running on this"
  say "machine's loopback, whose ports the machine's other programs share"
  SAVRO_BENCH_NETNS=host
fi
ports() { tr '\t' - < /proc/sys/net/ipv4/ip_local_port_range; }

build=${1:-build}
seconds=${2:-60}
modems=${3:-10000}
shards=${4:-4}
sims=${5:-4}
interval_ms=${6:-1000}
sim="$build/sim/savro-modem-sim"
monitor="$build/tools/savro-monitor"
for program in "$sim" "$monitor" /usr/bin/taskset /usr/bin/nsenter; do
  [ -x "$program" ] || { say "$program is missing"; exit 1; }
done
(( sims >= 1 && sims <= 254 )) || { say "1 to 254 simulators"; exit 1; }

# The cores: "2-5,8" read into a list.
core_list=${SAVRO_BENCH_CORES:-2-$(($(nproc) - 1))}
cores=()
IFS=, read -r -a parts <<< "$core_list"
for part in "${parts[@]}"; do
  [[ $part =~ ^([0-9]+)(-([0-9]+))?$ ]] || { say "SAVRO_BENCH_CORES: cannot read '$core_list'"; exit 1; }
  for c in $(seq "${BASH_REMATCH[1]}" "${BASH_REMATCH[3]:-${BASH_REMATCH[1]}}"); do cores+=("$c"); done
done
[ "${#cores[@]}" -gt "$shards" ] ||
  { say "needs more than $shards cores (${#cores[@]} in '$core_list')"; exit 1; }
sim_cores=$(IFS=,; echo "${cores[*]:$shards}")
taskset -cp "$core_list" $$ > /dev/null  # and so everything this script starts

# Room for the simulators' threads and every process's descriptors.
threads=$(awk '{split($4, n, "/"); print n[2]}' /proc/loadavg)
limit=$(sort -n /proc/sys/kernel/pid_max /proc/sys/kernel/threads-max | head -1)
need=$((2 * modems + 8 * sims + shards))
[ $((threads + need)) -lt "$limit" ] ||
  { say "$modems modems need some $need threads; $threads run already, of at most $limit"; exit 1; }
ulimit -n "$(ulimit -Hn)"
files=$(ulimit -n)
for each in $(((modems + sims - 1) / sims)):simulator $((modems * 12 / 10 / shards)):monitor; do
  [ $((3 * ${each%%:*} + 64)) -le "$files" ] ||
    { say "a ${each#*:} of ${each%%:*} modems needs $((3 * ${each%%:*} + 64)) files, more than $files"; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The modems' network: a namespace held by a process of its own, reached through a veth pair.
in_modems_network=()
if [ "$SAVRO_BENCH_NETNS" = own ]; then
  ip link set lo up
  unshare --net -- sleep infinity &
  holder=$!
  pids=("$holder" "${pids[@]}")
  for _ in $(seq 1 100); do
    [ "$(readlink "/proc/$holder/ns/net")" = "$(readlink /proc/self/ns/net)" ] || break
    sleep 0.05
  done
  in_modems_network=(nsenter -t "$holder" -n --)
  ip link add savro-mon type veth peer name savro-sim netns "$holder"
  ip addr add 10.200.0.1/16 dev savro-mon
  ip link set savro-mon up
  "${in_modems_network[@]}" sh -e -c '
    ip link set lo up
    ip addr add 10.200.0.2/16 dev savro-sim
    for j in $(seq 1 "$1"); do ip addr add "10.200.1.$j/16" dev savro-sim; done
    ip link set savro-sim up
    echo "1024 65535" > /proc/sys/net/ipv4/ip_local_port_range' sh "$sims"
  sim_net=10.200.1
  network="the monitors' namespace (ports $(ports)) and the modems' ($("${in_modems_network[@]}" cat /proc/sys/net/ipv4/ip_local_port_range | tr '\t' -)), a veth pair between"
else
  sim_net=127.0.1
  network="this machine's loopback (ports $(ports))"
fi
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The time the machine's host took from the cores used (steal, a virtual machine's), in ticks.
stolen() {
  awk -v list=" ${cores[*]} " '$1 ~ /^cpu[0-9]+$/ && index(list, " " substr($1, 4) " ") {n += $9} END {print n}' /proc/stat
}
# Nanoseconds a process (its first thread) has waited for a core while ready to run.
run_wait() { awk '{print $2}' "/proc/$1/schedstat"; }

# The simulators, each with its share of the modems on an address of its own; their names
# made unique (p1-sim-7).
per_sim=$((modems / sims))
simulators=()
for j in $(seq 1 "$sims"); do
  mkfifo "$work/sim-$j.out"
  "${in_modems_network[@]}" taskset -c "$sim_cores" "$sim" --listen "$sim_net.$j:0" --quiet \
    --modems "$per_sim" --modems-out "$work/sim-$j.txt" --latency-ms 20 > "$work/sim-$j.out" &
  simulators+=($!)
  pids+=($!)
  exec {fd}< "$work/sim-$j.out"
  read -r -t 60 _ <&"$fd" || { say "simulator $j did not start"; exit 1; }
  cat <&"$fd" > /dev/null &
  pids+=($!)
  grep -v '^#' "$work/sim-$j.txt" | sed "s/ sim-/ p$j-sim-/" >> "$work/modems.txt"
done
total=$(wc -l < "$work/modems.txt")

monitors=()
for k in $(seq 1 "$shards"); do
  taskset -c "${cores[k - 1]}" "$monitor" --modems "$work/modems.txt" --shard "$k/$shards" \
    --interval-ms "$interval_ms" --timestamps > "$work/lines-$k.tsv" 2> "$work/err-$k.txt" &
  monitors+=($!)
  pids+=($!)
done
# The window starts once every modem has given a frame (or after two minutes), and five more
# intervals: the simulators are still working off the storm of 10 000 logins for a few
# seconds, and fetches that take longer at the window's start than at its end would put
# more frames in it than its length holds.
for _ in $(seq 1 240); do
  [ "$(cat "$work"/lines-*.tsv | cut -f2 | sort -u | wc -l)" -lt "$total" ] || break
  sleep 0.5
done
sleep "$(awk -v iv="$interval_ms" 'BEGIN {print 5 * iv / 1000}')"
t0=$(date +%s.%N)
c0=() w0=() s0=0
for pid in "${monitors[@]}"; do c0+=("$(cpu_ticks "$pid")") w0+=("$(run_wait "$pid")"); done
for pid in "${simulators[@]}"; do s0=$((s0 + $(cpu_ticks "$pid"))); done
stolen0=$(stolen)
sleep "$seconds"
t1=$(date +%s.%N)
c1=() w1=() s1=0
for pid in "${monitors[@]}"; do c1+=("$(cpu_ticks "$pid")") w1+=("$(run_wait "$pid")"); done
for pid in "${simulators[@]}"; do s1=$((s1 + $(cpu_ticks "$pid"))); done
stolen1=$(stolen)
cat "$work"/err-*.txt > "$work/failures.txt"  # not the transfers the monitors' stop cuts
for pid in "${monitors[@]}"; do kill "$pid"; wait "$pid" || true; done

read -r achieved expected late missed silent < <(python3 "$(dirname "$0")/frame_gaps.py" \
  "$t0" "$t1" "$interval_ms" "$total" "$work"/lines-*.tsv)
failures=$(grep -c ': reason: ' "$work/failures.txt" || true)
# "NAME: reason: HOST:PORT: WHAT": what happened, counted.
reasons=$(sed -n 's/^.*: reason: [^ ]*:[0-9]*: //p' "$work/failures.txt" | sort | uniq -c |
          awk '{n = $1; $1 = ""; printf "%s%d x%s", sep, n, $0; sep = ", "}')
hz=$(getconf CLK_TCK)
sim_core_count=$((${#cores[@]} - shards))
awk -v n="$total" -v shards="$shards" -v sims="$sims" -v iv="$interval_ms" -v t0="$t0" -v t1="$t1" \
    -v a="$achieved" -v e="$expected" -v late="$late" -v missed="$missed" -v silent="$silent" \
    -v fails="$failures" -v reasons="$reasons" -v net="$network" -v st="$((s1 - s0))" \
    -v sc="$sim_core_count" -v hz="$hz" -v steal="$((stolen1 - stolen0))" -v nc="${#cores[@]}" 'BEGIN {
  printf "%d modems in %d shard%s, %d simulator%s, a frame every %d ms, 20 ms latency, %.0f s window\n", n, shards, (shards == 1 ? "" : "s"), sims, (sims == 1 ? "" : "s"), iv, t1 - t0
  printf "  network:     %s\n", net
  printf "  frames:      %d of %d expected (%.2f %%); %d late, %d missed; %d modems without a frame\n", a, e, 100 * a / e, late, missed, silent
  printf "  failures:    %d%s\n", fails, (fails > 0 ? " (" reasons ")" : "")
  printf "  simulators:  %.1f of their %d cores\n", st / hz / (t1 - t0), sc
  printf "  steal:       %.2f %% of the %d cores'"'"' time taken by the machine'"'"'s host\n", 100 * steal / hz / (t1 - t0) / nc, nc
}'
cpu_all=0
for k in $(seq 1 "$shards"); do
  read -r frames _ < <(python3 "$(dirname "$0")/frame_gaps.py" "$t0" "$t1" "$interval_ms" 0 \
    "$work/lines-$k.tsv")
  watched=$(cut -f2 "$work/lines-$k.tsv" | sort -u | wc -l)
  ticks=$((${c1[k - 1]} - ${c0[k - 1]}))
  cpu_all=$((cpu_all + ticks))
  awk -v k="$k" -v n="$shards" -v m="$watched" -v f="$frames" -v t="$ticks" -v hz="$hz" \
      -v w="$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')" \
      -v q="$((${w1[k - 1]} - ${w0[k - 1]}))" 'BEGIN {
    printf "  shard %d/%d:   %d modems, %d frames; %.1f %% of one core, %.1f us a frame; waited %.0f ms for its core\n", k, n, m, f, 100 * t / hz / w, (f > 0 ? 1e6 * t / hz / f : 0), q / 1e6
  }'
done
awk -v t="$cpu_all" -v hz="$hz" -v a="$achieved" 'BEGIN {
  printf "  all shards:  %.1f us of CPU a frame\n", (a > 0 ? 1e6 * t / hz / a : 0)
}'
