#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (build-fuzz/) and runs them.
#
#   scripts/fuzz.sh [SECONDS] [--jobs N] [TARGET...]
#       runs each target (all, or those named, e.g. ftp_reply) for SECONDS (default 60) on its
#       working corpus build-fuzz/corpus/<target>/, which starts from the seeds in
#       fuzz/corpus/<target>/ and grows from run to run; N targets at a time (default 1).
#   scripts/fuzz.sh --ci
#       replays every seed corpus and then makes a fixed number of runs with a fixed seed,
#       so that the same tree always gives the same result; a short step of the CI.
#
# Fails when any target finds anything (a crash, a sanitizer report, a broken property, an
# input that runs over 10 s or a leak): the input is left in build-fuzz/findings/<target>/
# and the log in build-fuzz/logs/<target>.log. Findings are never committed as they are: each
# becomes a regression test under tests/, and may join the seeds under a name that says what
# it shows.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
jobs=1
ci=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --ci) ci=1 ;;
    --jobs) jobs="$2"; shift ;;
    --help)
      sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
      exit 0 ;;
    [0-9]*) seconds="$1" ;;
    *) targets+=("$1") ;;
  esac
  shift
done

# Every target, and the runs of the CI step for each: about two seconds' work apiece here.
declare -A ciRuns=(
  [ftp_reply]=100000 [line_channel]=20000 [data_port]=200000 [sim_session]=8000
  [progress]=200000 [command_line]=20000 [frame_decode]=2000 [settings]=10000
  [ftp_client]=60000 [web_config]=30000
)
if [ ${#targets[@]} -eq 0 ]; then
  targets=(ftp_reply line_channel data_port sim_session progress command_line frame_decode settings
    ftp_client web_config)
fi
for t in "${targets[@]}"; do
  [ -n "${ciRuns[$t]:-}" ] || { echo "fuzz.sh: no such target: $t" >&2; exit 64; }
done

bash scripts/setup.sh
dir=build-fuzz
buildJobs=$(nproc)
[ "$buildJobs" -gt 6 ] && buildJobs=6
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DSAVRO_FUZZ=ON -DSAVRO_WITH_GUI=OFF \
  -DSAVRO_BUILD_TESTS=OFF -DSAVRO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$dir" -j "$buildJobs" fuzz-targets

# The targets' own files (the simulator session's uploads) go to a
# scratch folder, in memory where the machine has one.
base=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then base=/dev/shm; fi
scratch=$(mktemp -d "$base/savro-fuzz-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"
mkdir -p "$dir/logs"

# Runs one target; its summary line goes to $scratch/<target>.summary.
run_target() {
  local t=$1
  local exe="$dir/fuzz/fuzz-${t//_/-}"
  local seeds="fuzz/corpus/$t"
  local findings="$dir/findings/$t"
  local log="$dir/logs/$t.log"
  local work
  local args=(-timeout=10 -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$findings/")
  mkdir -p "$findings"
  if [ "$ci" = 1 ]; then
    # A fresh working corpus: new inputs of this run go there and are thrown away.
    work=$(mktemp -d "$scratch/$t-XXXXXX")
    args+=(-seed=1 -runs="${ciRuns[$t]}")
  else
    work="$dir/corpus/$t"
    mkdir -p "$work"
    args+=(-max_total_time="$seconds")
  fi
  local status=0
  "$exe" "${args[@]}" "$work" "$seeds" >"$log" 2>&1 || status=$?
  local runs cov
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2 || true)
  local result=ok
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then result="FOUND (see $log)"; fi
  printf '%-13s runs %-10s cov %-6s %s\n' "$t" "${runs:-?}" "${cov:-?}" "$result" \
    >"$scratch/$t.summary"
}

running=0
for t in "${targets[@]}"; do
  run_target "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=0
for t in "${targets[@]}"; do
  cat "$scratch/$t.summary"
  grep -q 'FOUND' "$scratch/$t.summary" && failed=1
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz.sh: findings above; each needs a regression test under tests/" >&2
  exit 1
fi
