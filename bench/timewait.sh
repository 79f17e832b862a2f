#!/bin/bash
# Fetch rate against one simulated modem while the TIME_WAIT sockets of its closed data
# connections pile up: a client fetches as fast as it can, and each second the frames of that
# second and the sockets in TIME_WAIT are printed. CLIENT is "fleet" (the fleet loop, which
# reads each file to its end) or "monitor" (savro-monitor --interval-ms 0, the window's
# blocking calls, which close after the frame's 2050 bytes). Runs in a network
# namespace of its own when it can (root), so that its thousands of TIME_WAIT sockets never
# take ports from anything else on the machine.
# Usage: bench/timewait.sh [BUILD_DIR] [SECONDS] [CLIENT]
set -u
build=${1:-build}
seconds=${2:-20}
client=${3:-fleet}
if [ -z "${SAVRO_TIMEWAIT_INSIDE:-}" ] && [ "$(id -u)" = 0 ] && command -v unshare >/dev/null; then
  exec env SAVRO_TIMEWAIT_INSIDE=1 unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' \
    "$0" "$build" "$seconds" "$client"
fi
sim="$build/sim/savro-modem-sim"
monitor="$build/tools/savro-monitor"
work=$(mktemp -d)
trap 'kill $simpid $monpid 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
"$sim" --listen 127.0.0.1:0 --quiet >"$work/sim.out" 2>/dev/null &
simpid=$!
for _ in $(seq 100); do grep -q "listening on" "$work/sim.out" && break; sleep 0.05; done
address=$(sed -n 's/^listening on //p' "$work/sim.out" | head -1)
# Which side holds the TIME_WAIT sockets of the data connections: the client's data ports are
# its listeners' (bind to port 0, odd ports), the simulator's are chosen at connect (even).
sides() {
  ss -Htan state time-wait | awk -v sim="${address##*:}" '
    { n = split($3, l, ":"); p = l[n]; m = split($4, r, ":"); q = r[m] }
    p == sim || q == sim { next }
    p % 2 { client++; next }
    { modem++ }
    END { printf "time_wait of data connections: client side %d, modem side %d\n", client, modem }'
}
if [ "$client" = fleet ]; then
  monpid=
  "$build/bench/fleet_rate_bench" "$seconds" "$address"
  sides
  exit
fi
"$monitor" --interval-ms 0 "$address" >"$work/frames" 2>"$work/monitor.err" &
monpid=$!
previous=0
echo "second	frames	time_wait"
for s in $(seq "$seconds"); do
  sleep 1
  now=$(wc -l <"$work/frames")
  tw=$(ss -Htan state time-wait | wc -l)
  echo "$s	$((now - previous))	$tw"
  previous=$now
done
sides
