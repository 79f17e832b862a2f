#!/usr/bin/env bash
# Runs the command; exits 77 (skipped) with a message when its program is not installed.
set -euo pipefail
if ! command -v "$1" >/dev/null; then
  echo "skipped: $1 is not installed (scripts/setup.sh installs it)"
  exit 77
fi
exec "$@"
