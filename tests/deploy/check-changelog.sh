#!/usr/bin/env bash
# check-changelog.sh CMAKE SCRIPT DATA_DIR: the packages' Debian changelog made from a
# CHANGELOG.md (cmake/DebianChangelog.cmake): each release an entry with its groups, items
# wrapped to 78 columns with the characters CMake's lists would take apart kept, and a
# build past the newest release an UNRELEASED entry of its own version first; one at the
# release has no such entry. dpkg-parsechangelog reads both.
set -euo pipefail
cmake=$1 script=$2 data=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
make_changelog() {  # VERSION OUT
  cat >"$dir/make.cmake" <<CMAKE
cmake_minimum_required(VERSION 3.25)
include("$script")
savro_debian_changelog("$data/CHANGELOG.md" "$1" "Tester <tester@example.org>" text)
file(WRITE "$2" "\${text}")
CMAKE
  "$cmake" -P "$dir/make.cmake"
}
failed=0
make_changelog 1.1.0+git.2.abcdef1 "$dir/later"
# The UNRELEASED entry is dated when it is made.
sed -i '0,/^ -- Tester <tester@example.org>  .*/s//\ -- Tester <tester@example.org>  DATE/' "$dir/later"
diff -u "$data/changelog.expected" "$dir/later" || failed=1
awk 'length > 79 { print "FAIL: a line of " length " columns: " $0; bad = 1 } END { exit bad }' "$dir/later" || failed=1

make_changelog 1.1.0 "$dir/release"
[ "$(head -1 "$dir/release")" = "savro (1.1.0) unstable; urgency=medium" ] ||
  { echo "FAIL: the release's changelog starts: $(head -1 "$dir/release")"; failed=1; }
if command -v dpkg-parsechangelog >/dev/null; then
  [ "$(dpkg-parsechangelog -l "$dir/release" -S Version)" = 1.1.0 ] || { echo "FAIL: dpkg-parsechangelog"; failed=1; }
  entries=$(dpkg-parsechangelog -l "$dir/release" --all --format rfc822 | sed -n 's/^Version: //p' | tr '\n' ' ')
  [ "$entries" = "1.1.0 1.0 " ] || { echo "FAIL: the entries: $entries"; failed=1; }
fi
exit "$failed"
