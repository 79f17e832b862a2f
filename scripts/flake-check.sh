#!/usr/bin/env bash
# Runs the whole suite N times as a loaded CI machine would: pinned to two cores (0 and 1),
# two tests at a time (ctest -j2), in the environment of scripts/test.sh. With --busy, two
# busy loops of its own keep both cores occupied meanwhile (stopped at the end).
#
#   bash scripts/flake-check.sh [--busy] [N]      (N: 10 runs unless given)
#
# Builds once, then prints a line per run on standard error, and at the end one line per
# test that failed (its name, and in how many of the N runs), or that none did. A run in which
# no test ran, or that left something in the tests' temporary folder, counts as a failure.
# The whole output of each run with a failure is kept as BUILD/Testing/flake-check/run-K.log.
# Exit status 0 when no test failed.
set -euo pipefail
cd "$(dirname "$0")/.."

busy=0
if [ "${1:-}" = "--busy" ]; then
  busy=1
  shift
fi
runs=${1:-10}
case "$runs" in
  '' | *[!0-9]* | 0) echo "usage: bash scripts/flake-check.sh [--busy] [N]" >&2; exit 64 ;;
esac
cores=0,1

bash scripts/setup.sh >&2
bash scripts/build.sh >&2

# shellcheck source=scripts/test-env.sh
source scripts/test-env.sh
log="$test_scratch/ctest.log"
failures="$test_scratch/failures"
: > "$failures"
kept="$test_dir/Testing/flake-check"
rm -rf "$kept"

loads=()
stop_loads() {
  for pid in "${loads[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${loads[@]}"; do wait "$pid" 2>/dev/null || true; done
  loads=()
}
trap 'stop_loads; rm -rf "$test_scratch"' EXIT
if [ "$busy" = 1 ]; then
  for core in ${cores//,/ }; do
    taskset -c "$core" yes > /dev/null &
    loads+=($!)
  done
fi

for run in $(seq "$runs"); do
  start=$(date +%s)
  status=0
  taskset -c "$cores" ctest --test-dir "$test_dir" --output-on-failure --no-tests=error -j2 \
    --timeout 300 > "$log" 2>&1 || status=$?
  # "The following tests FAILED:" is followed by lines "<TAB>242 - Name (Failed)".
  sed -n '/^The following tests FAILED:/,$ s/^[[:space:]]*[0-9][0-9]* - \(.*\) ([^()]*)$/\1/p' \
    "$log" > "$test_scratch/run-failed"
  if [ "$status" -ne 0 ] && [ ! -s "$test_scratch/run-failed" ]; then
    echo "(the run itself: ctest ended with $status)" > "$test_scratch/run-failed"
  fi
  test_tmpdir_clean 2> /dev/null || echo "(the tests' temporary folder was left with files)" \
    >> "$test_scratch/run-failed"
  cat "$test_scratch/run-failed" >> "$failures"
  if [ -s "$test_scratch/run-failed" ]; then
    mkdir -p "$kept"
    cp "$log" "$kept/run-$run.log"
  fi
  total=$(sed -n 's/^.*tests passed, [0-9]* tests failed out of \([0-9]*\)$/\1/p' "$log")
  echo "run $run of $runs: $(wc -l < "$test_scratch/run-failed") failed of ${total:-?} tests," \
    "$(($(date +%s) - start)) s" >&2
done

stop_loads
beside=""
[ "$busy" = 1 ] && beside=" beside two busy loops"
echo "flake-check: $runs runs of the whole suite on cores $cores, ctest -j2$beside"
if [ ! -s "$failures" ]; then
  echo "no test failed in any of the $runs runs"
  exit 0
fi
sort "$failures" | uniq -c | sort -rn | while read -r count name; do
  echo "$name: failed in $count of $runs runs"
done
exit 1
