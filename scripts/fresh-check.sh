#!/usr/bin/env bash
# Runs the README's test command as a new user would: on a brand-new minimal Debian 12 root
# that has only git and ca-certificates. It builds the root with debootstrap from this
# machine's own apt sources, clones this repository (its committed HEAD) into it, runs
# "bash scripts/test.sh" there as root with a clean environment, checks that the tests left
# nothing in the root's /tmp, then unmounts and removes everything it made (the root is made
# by scripts/fresh-root.sh). Exits with the test command's status (1 when it passed but left
# something in /tmp).
#   sudo bash scripts/fresh-check.sh [TEST ARGS...]     e.g. --sanitize
# FRESH_ROOT names the folder to build the root in (default: a new one under /var/tmp).
# Slow (minutes): run it before resolving any change to the set-up or the packages.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

source scripts/fresh-root.sh
fresh_root_make

git clone -q "$repo" "$root/root/savro"
before=$(ls -A "$root/tmp")

status=0
fresh_root_run /bin/bash -c 'cd /root/savro && bash scripts/test.sh "$@"' test "$@" || status=$?

# An empty .X11-unix is the folder every X server shares (the screenshot test's Xvfb made it);
# a socket or lock left in it, or anything else, is the tests' litter.
rmdir "$root/tmp/.X11-unix" 2>/dev/null || true
after=$(ls -A "$root/tmp")
if [ "$before" != "$after" ]; then
  echo "fresh-check: the test run left these in /tmp:" >&2
  diff <(echo "$before") <(echo "$after") | sed -n 's/^> /  /p' >&2
  [ "$status" -ne 0 ] || status=1
fi
echo "fresh-check: the README's test command exited $status"
exit "$status"
