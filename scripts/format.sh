#!/usr/bin/env bash
# Formats every C++ source and header of the repository with clang-format (.clang-format at
# the top). With --check, changes nothing and fails, naming the files, when one is not
# formatted.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v clang-format >/dev/null || { echo "clang-format is missing: bash scripts/setup.sh" >&2; exit 2; }
# Tracked files and new ones not yet added (but not ignored ones such as build folders).
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  bad=()
  for f in "${files[@]}"; do
    if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then bad+=("$f"); fi
  done
  if [ ${#bad[@]} -gt 0 ]; then
    printf 'not formatted (bash scripts/format.sh):\n' >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
  fi
  echo "format check: ${#files[@]} files formatted"
  exit 0
fi
clang-format -i "${files[@]}"
