#!/usr/bin/env bash
# check-unit.sh UNIT PROGRAM: systemd-analyze verifies the unit (its options, their values),
# with ExecStart pointed at the program as built, since it is not installed here.
set -euo pipefail
unit=$1 program=$2
if ! command -v systemd-analyze >/dev/null; then
  echo "skipped: systemd-analyze is not installed"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
name=$(basename "$unit")
sed "s|^ExecStart=/usr/bin/savro-monitor |ExecStart=$program |" "$unit" > "$dir/$name"
grep -q "^ExecStart=$program " "$dir/$name" || { echo "no ExecStart of savro-monitor"; exit 1; }
grep -q '^LimitNOFILE=' "$dir/$name" || { echo "no LimitNOFILE="; exit 1; }
out=$(systemd-analyze verify --man=no "$dir/$name" 2>&1) || { echo "$out"; exit 1; }
if [ -n "$out" ]; then
  echo "$out"
  exit 1
fi
