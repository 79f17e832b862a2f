#!/usr/bin/env bash
# Sets up, builds and runs every test (headless). With --sanitize: the address and
# undefined-behaviour sanitizer build.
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
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300 "${select[@]}"
