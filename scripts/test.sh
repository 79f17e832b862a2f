#!/usr/bin/env bash
# Sets up, builds and runs every test (headless). With --sanitize: the address and
# undefined-behaviour sanitizer build.
# The tests get a temporary folder of their own (TMPDIR, and XDG_RUNTIME_DIR inside it for Qt),
# which must be empty again when they end: a test that leaves something behind fails the run.
# A run in which no test ran (an empty or unconfigured build) fails too.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh "$@"

# shellcheck source=scripts/test-env.sh
source scripts/test-env.sh "$@"
ctest --test-dir "$test_dir" --output-on-failure --no-tests=error -j "$(nproc)" --timeout 300
test_tmpdir_clean
