#!/usr/bin/env bash
# check-programs.sh CMAKE VERSION_SCRIPT SOURCE_DIR PROJECT_VERSION PROGRAM...: every program of
# the build answers --version with its name and the version of the source as it stands, which
# starts with the three-part version of CMakeLists.txt.
set -euo pipefail
cmake=$1 script=$2 source=$3 base=$4
shift 4
[[ $base =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "FAIL: CMakeLists.txt's version $base is not X.Y.Z"; exit 1; }
expected=$("$cmake" -DSOURCE_DIR="$source" -DBASE_VERSION="$base" -DGIT="$(command -v git || true)" -P "$script")
case $expected in
  "$base" | "$base+git."*) ;;
  *) echo "FAIL: the version $expected does not start with $base"; exit 1 ;;
esac
failed=0
for program in "$@"; do
  said=$("$program" --version)
  if [ "$said" = "$(basename "$program") $expected" ]; then
    echo "ok: $said"
  else
    echo "FAIL: $program --version: $said, expected $(basename "$program") $expected"
    failed=1
  fi
done
exit "$failed"
