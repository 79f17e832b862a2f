#!/usr/bin/env bash
# cppcheck as a second opinion beside clang-tidy, on our sources outside tests/ and bench/:
# the sockets and FTP client, the settings file, the file mapping, the upload, the simulator
# and the rest. The Qt backend is left to clang-tidy, which reads it with Qt's own headers.
# Fails on any finding; known false positives are in scripts/cppcheck-suppressions.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v cppcheck >/dev/null || { echo "cppcheck is missing: bash scripts/setup.sh" >&2; exit 2; }
cppcheck --quiet --error-exitcode=1 --std=c++20 --language=c++ -I. \
  --enable=warning,performance,portability --inline-suppr \
  --suppressions-list=scripts/cppcheck-suppressions.txt \
  --template='{file}:{line}: {severity} ({id}): {message}' \
  -i platform/qt app dialogs display foundation link platform quality resources sim tools
echo "cppcheck: no findings"
