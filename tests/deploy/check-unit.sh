#!/usr/bin/env bash
# check-unit.sh UNIT PROGRAM [INSTANCE]: systemd-analyze verifies the unit (its options, their
# values), with ExecStart pointed at the program as built, since it is not installed here; a
# template (NAME@.service) is verified as its instance NAME@INSTANCE.service. The unit must
# raise the open-file limit and reload on ExecReload=.
set -euo pipefail
unit=$1 program=$2 instance=${3:-}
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
grep -qx 'ExecReload=/bin/kill -HUP $MAINPID' "$dir/$name" || { echo "no ExecReload= by SIGHUP"; exit 1; }
verified=$dir/$name
if [ -n "$instance" ]; then
  verified=$dir/${name%@.service}@$instance.service
fi
out=$(systemd-analyze verify --man=no "$verified" 2>&1) || { echo "$out"; exit 1; }
if [ -n "$out" ]; then
  echo "$out"
  exit 1
fi
