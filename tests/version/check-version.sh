#!/usr/bin/env bash
# check-version.sh CMAKE VERSION_SCRIPT: the version the script works out for a source folder,
# in the cases a build meets: no checkout, a checkout before the release's tag, on it, after
# it, another release's tag, a folder inside some other checkout, no git at all; and the files
# it writes are written again only when the version changes.
set -euo pipefail
cmake=$1 script=$2
if ! command -v git >/dev/null; then
  echo "skipped: git is not installed"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# A git of its own: no configuration of this machine or user takes part.
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null HOME=$dir
export GIT_AUTHOR_NAME=Tester GIT_AUTHOR_EMAIL=tester@example.org
export GIT_COMMITTER_NAME=Tester GIT_COMMITTER_EMAIL=tester@example.org
git=$(command -v git)
failed=0

version_of() {  # SOURCE [GIT]: the version the script prints
  "$cmake" -DSOURCE_DIR="$1" -DBASE_VERSION=1.2.3 -DGIT="${2-$git}" -P "$script"
}
expect() {  # WHAT EXPECTED SOURCE [GIT]
  local what=$1 expected=$2 got
  shift 2
  got=$(version_of "$@")
  if [ "$got" = "$expected" ]; then
    echo "ok: $what: $got"
  else
    echo "FAIL: $what: $got, expected $expected"
    failed=1
  fi
}
commit() { echo "$1" >>"$dir/src/file" && git -C "$dir/src" add file && git -C "$dir/src" commit -qm "$1"; }
short() { git -C "$dir/src" rev-parse --short=7 HEAD; }

mkdir -p "$dir/tarball" "$dir/src"
expect "a folder that is no checkout" 1.2.3 "$dir/tarball"
git -C "$dir/src" init -q
commit first
expect "a checkout without the release's tag" "1.2.3+git.$(short)" "$dir/src"
git -C "$dir/src" tag v1.2.3
expect "on the release's tag" 1.2.3 "$dir/src"
commit second
expect "one commit after the tag" "1.2.3+git.1.$(short)" "$dir/src"
commit third
git -C "$dir/src" tag -a -m "another release" v1.2.2
expect "two commits after, another release's tag on the last" "1.2.3+git.2.$(short)" "$dir/src"
git -C "$dir/src" tag -d v1.2.3 >/dev/null
git -C "$dir/src" tag -a -m "Savro 1.2.3" v1.2.3 HEAD~2
expect "an annotated tag" "1.2.3+git.2.$(short)" "$dir/src"
mkdir -p "$dir/src/unpacked"
expect "a folder inside some other checkout" 1.2.3 "$dir/src/unpacked"
expect "no git" 1.2.3 "$dir/src" "$dir/no-such-git"
expect "git not named" 1.2.3 "$dir/src" ""

# The header and the text are rewritten only when the version changes, so that an unchanged
# version rebuilds nothing.
run_files() {
  "$cmake" -DSOURCE_DIR="$dir/src" -DBASE_VERSION=1.2.3 -DGIT="$git" -DHEADER="$dir/v.h" \
           -DTEXT="$dir/v.txt" -P "$script"
}
run_files
grep -qx "#define SAVRO_VERSION \"1.2.3+git.2.$(short)\"" "$dir/v.h" || { echo "FAIL: header: $(cat "$dir/v.h")"; failed=1; }
grep -qx "#define SAVRO_REVISION \"$(short)\"" "$dir/v.h" || { echo "FAIL: revision: $(cat "$dir/v.h")"; failed=1; }
[ "$(cat "$dir/v.txt")" = "1.2.3+git.2.$(short)" ] || { echo "FAIL: text: $(cat "$dir/v.txt")"; failed=1; }
touch -d 2000-01-01 "$dir/v.h" "$dir/v.txt"
run_files
for f in v.h v.txt; do
  [ "$(stat -c %Y "$dir/$f")" = "$(date -d 2000-01-01 +%s)" ] || { echo "FAIL: $f written again unchanged"; failed=1; }
done
commit fourth
run_files
[ "$(cat "$dir/v.txt")" = "1.2.3+git.3.$(short)" ] || { echo "FAIL: text after a commit: $(cat "$dir/v.txt")"; failed=1; }
# The revision is the commit's on the release's tag too, and "unknown" outside a checkout.
revision_in() {  # SOURCE: the revision the header names
  rm -f "$dir/r.h"
  "$cmake" -DSOURCE_DIR="$1" -DBASE_VERSION=1.2.3 -DGIT="$git" -DHEADER="$dir/r.h" -P "$script"
  sed -n 's/^#define SAVRO_REVISION "\(.*\)"$/\1/p' "$dir/r.h"
}
git -C "$dir/src" tag -f v1.2.3 >/dev/null
[ "$(version_of "$dir/src")" = 1.2.3 ] || { echo "FAIL: not on the tag"; failed=1; }
[ "$(revision_in "$dir/src")" = "$(short)" ] || { echo "FAIL: revision on the tag: $(revision_in "$dir/src")"; failed=1; }
[ "$(revision_in "$dir/tarball")" = unknown ] || { echo "FAIL: revision of no checkout: $(revision_in "$dir/tarball")"; failed=1; }
exit "$failed"
