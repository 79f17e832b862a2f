#!/usr/bin/env bash
# Times N steady-state fetches of "savro:" from savro-modem-sim, in one run: by our client
# (savro-monitor --count N --interval-ms 0: one connection, N opens, reads of 2050 bytes and
# closes, each frame decoded) and by curl fetching the N files over one connection (curl
# reuses it for the URLs of one command). Prints both times and their ratio.
#
#   bench/fetch_compare.sh [BUILD_DIR] [N]      (defaults: build, 2000)
set -euo pipefail

build=${1:-build}
count=${2:-2000}
sim="$build/sim/savro-modem-sim"
monitor="$build/tools/savro-monitor"
for program in "$sim" "$monitor" /usr/bin/curl; do
  [ -x "$program" ] || { echo "fetch_compare: $program is missing (build it first)" >&2; exit 1; }
done

work=$(mktemp -d)
simpid=
cleanup() {
  [ -n "$simpid" ] && kill "$simpid" 2>/dev/null && wait "$simpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The simulator's first line names its port; read it through a pipe, waiting at most 10 s.
mkfifo "$work/sim.out"
"$sim" --listen 127.0.0.1:0 --quiet > "$work/sim.out" &
simpid=$!
exec 3< "$work/sim.out"
read -r -t 10 line <&3 || { echo "fetch_compare: the simulator did not start" >&2; exit 1; }
address=${line#listening on }

# One curl command with N URLs, each written to /dev/null.
for ((k = 0; k < count; k++)); do
  printf 'url = "ftp://%s/savro:"\noutput = "/dev/null"\n' "$address"
done > "$work/curl.conf"

now() { date +%s.%N; }

start=$(now)
"$monitor" --count "$count" --interval-ms 0 "$address" > /dev/null
middle=$(now)
curl -s -S -u rdx7310: --ftp-port 127.0.0.1 -K "$work/curl.conf"
end=$(now)

awk -v n="$count" -v a="$start" -v b="$middle" -v c="$end" 'BEGIN {
  ours = b - a; theirs = c - b
  printf "%d fetches of savro: over one connection\n", n
  printf "  savro client: %8.3f s  (%7.1f us a fetch)\n", ours, 1e6 * ours / n
  printf "  curl:         %8.3f s  (%7.1f us a fetch)\n", theirs, 1e6 * theirs / n
  printf "  ratio curl / savro: %.2f\n", theirs / ours
}'
