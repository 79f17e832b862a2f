#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy at the top) over every source of the compile database of build/
# outside tests/, several at a time, and fails on any warning. The tests are left out for
# time: each includes GoogleTest's headers, which would make the run several times longer.
# Headers report through the sources that include them, ours only.
# Usage: scripts/tidy.sh [-j N] [FILE...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

jobs=$(nproc)
if [ "${1:-}" = "-j" ]; then
  jobs=$2
  shift 2
fi
command -v clang-tidy >/dev/null || { echo "clang-tidy is missing: bash scripts/setup.sh" >&2; exit 2; }
[ -f build/compile_commands.json ] || { echo "no build/compile_commands.json: bash scripts/build.sh" >&2; exit 2; }

# The sources the build compiles, less the tests and what CMake generates into build/.
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(python3 - "$root" <<'PY'
import json, os, sys
root = sys.argv[1] + os.sep
seen = set()
for entry in json.load(open("build/compile_commands.json")):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(root):
        rel = path[len(root):]
        if not rel.startswith(("tests/", "build")) and rel not in seen:
            seen.add(rel)
            print(rel)
PY
  )
fi

# Warnings in headers from our own folders only (the tracked ones, so a new folder is covered);
# Qt's and GoogleTest's are system headers and never report.
folders=$(git ls-files -- '*.h' | grep / | cut -d/ -f1 | sort -u | grep -vx tests | paste -sd'|')

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# One log per source; xargs fails when any clang-tidy does (warnings are errors).
status=0
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} sh -c \
  'clang-tidy -p build --quiet --header-filter="$3" "$1" >"$2/$(echo "$1" | tr / _).log" 2>&1' \
  _ {} "$out" "^$root/($folders)/" || status=$?

# A header's warning shows once however many sources include it.
cat "$out"/*.log | grep -E '^[^ ].*: (warning|error): ' | sed "s|^$root/||" | sort -u >"$out/all" || true
if [ "$status" -ne 0 ] || [ -s "$out/all" ]; then
  cat "$out/all" >&2
  grep -hE '^Error while processing|error: .*\[clang-diagnostic' "$out"/*.log >&2 || true
  echo "clang-tidy: $(wc -l <"$out/all") warning(s) in ${#files[@]} sources" >&2
  exit 1
fi
echo "clang-tidy: ${#files[@]} sources, no warnings"
