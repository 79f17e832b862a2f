#!/usr/bin/env bash
# cppcheck as a second opinion beside clang-tidy, on our sources outside tests/ and bench/:
# the sockets and FTP client, the settings file, the file mapping, the upload, the simulator
# and the rest. The Qt backend is left to clang-tidy, which reads it with Qt's own headers.
# Fails on any finding; known false positives are in scripts/cppcheck-suppressions.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every tracked folder of sources but the tests and the benchmarks, so a new one is covered.
mapfile -t folders < <(git ls-files -- '*.cpp' '*.h' | grep / | cut -d/ -f1 | sort -u | grep -vxE 'tests|bench')
command -v cppcheck >/dev/null || { echo "cppcheck is missing: bash scripts/setup.sh" >&2; exit 2; }
cppcheck --quiet --error-exitcode=1 --std=c++20 --language=c++ -I. \
  --enable=warning,performance,portability --inline-suppr \
  --suppressions-list=scripts/cppcheck-suppressions.txt \
  --template='{file}:{line}: {severity} ({id}): {message}' \
  -i platform/qt "${folders[@]}"
echo "cppcheck: no findings"
