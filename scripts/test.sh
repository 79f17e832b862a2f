#!/usr/bin/env bash
# Sets up, builds and runs every test (headless). With --sanitize: the address and
# undefined-behaviour sanitizer build.
# The tests get a temporary folder of their own (TMPDIR, and XDG_RUNTIME_DIR inside it for Qt),
# which must be empty again when they end: a test that leaves something behind fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh "$@"

dir=build
select=()
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  # Tests that hold many modems or a delay to a bound (label "timing") run in the normal
  # build only: under the sanitizer on two cores their timing says nothing.
  select=(-LE timing)
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/savro-test-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/tmp" "$scratch/runtime"
export TMPDIR="$scratch/tmp" XDG_RUNTIME_DIR="$scratch/runtime"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300 "${select[@]}"

left=$(ls -A "$TMPDIR")
if [ -n "$left" ]; then
  echo "The tests left these in their temporary folder:" >&2
  echo "$left" | sed 's/^/  /' >&2
  exit 1
fi
