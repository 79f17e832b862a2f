#!/usr/bin/env bash
# Sets up, builds and runs the program against the built-in simulated modem.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh
if [ -x scripts/run-demo.sh ] && [ -x build/app/savro ]; then
  exec bash scripts/run-demo.sh "$@"
fi
# Until the window exists: the sample frames through savro-evm.
build/tools/savro-evm tests/data/*.bin
