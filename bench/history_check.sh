#!/usr/bin/env bash
# Times the start of `savro-monitor --history` over a large history (made here with sqlite3:
# ROWS frames of 500 modems, about 86 bytes a frame with its index), to the first frame of a
# simulated modem: with the whole database checked (PRAGMA quick_check, the default up to
# 1G), from the page cache and, as root, from a cold cache (the page cache dropped first);
# and with --history-check below the file's size (its header and schema only).
#
#   bench/history_check.sh [BUILD_DIR] [ROWS]      (defaults: build, 12300000: about 1 GiB)
set -euo pipefail

build=${1:-build}
rows=${2:-12300000}
sim="$build/sim/savro-modem-sim"
monitor="$build/tools/savro-monitor"
for program in "$sim" "$monitor" /usr/bin/sqlite3; do
  [ -x "$program" ] || { echo "history_check: $program is missing" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

db="$work/history.db"
sqlite3 "$db" >/dev/null <<SQL
PRAGMA journal_mode=WAL;
CREATE TABLE frames(modem TEXT NOT NULL, time_ms INTEGER NOT NULL, frame INTEGER, model TEXT,
                    modulation TEXT, evm_db REAL, mer_db REAL, interval_ms INTEGER);
CREATE INDEX frames_modem_time ON frames(modem, time_ms);
WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < $rows)
INSERT INTO frames SELECT 'sim-' || (k % 500), 1797724800000 + k * 1000, k / 500, 'PTV-380',
                          '16QAM', 20 + (k % 97) / 10.0, 19.5, 1000 FROM n;
PRAGMA wal_checkpoint(TRUNCATE);
SQL
echo "database: $(stat -c %s "$db") bytes, $rows frames"

"$sim" --listen 127.0.0.1:0 --quiet >"$work/sim.out" &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$work/sim.out" ] && break
  sleep 0.1
done
address=$(awk '{ print $3; exit }' "$work/sim.out")

start() {  # what, then the monitor's options
  local what=$1
  shift
  local t0 t1
  t0=$(date +%s.%N)
  "$monitor" --history "$db" --count 1 "$@" "$address" >/dev/null
  t1=$(date +%s.%N)
  awk -v w="$what" -v a="$t0" -v b="$t1" 'BEGIN { printf "%-34s %6.2f s\n", w, b - a }'
}

if [ -w /proc/sys/vm/drop_caches ]; then
  sync
  echo 3 >/proc/sys/vm/drop_caches
  start "checked whole, cold cache"
fi
start "checked whole, page cache"
start "header and schema only" --history-check 1M
