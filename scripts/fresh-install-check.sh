#!/usr/bin/env bash
# Installs the two packages as an administrator would, on a brand-new minimal Debian 12 root
# (scripts/fresh-root.sh): cpack makes them from the build folder, "apt-get install
# ./savro-tools_*.deb ./savro_*.deb" installs them with what they depend on from the archive,
# and the installed system is asked: "man savro-monitor" shows FILES and EXIT STATUS (with
# man-db, which a minimal root lacks), every program answers --version with the build's
# version, and ldd of none names Qt's test library. Then everything it made is removed.
#   sudo bash scripts/fresh-install-check.sh [BUILD_DIR]     (default build/, built)
# FRESH_ROOT names the folder to build the root in. Slow (minutes).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -f "$build/CPackConfig.cmake" ] || [ ! -f "$build/savro-version.txt" ]; then
  echo "no built $build/: bash scripts/build.sh" >&2
  exit 2
fi
version=$(cat "$build/savro-version.txt")

source scripts/fresh-root.sh
fresh_root_make

mkdir -p "$root/root/packages"
cpack -G DEB -B "$root/root/packages" --config "$build/CPackConfig.cmake" >"$root/root/cpack.log" 2>&1 ||
  { cat "$root/root/cpack.log"; exit 1; }
rm -rf "$root/root/packages/_CPack_Packages"
echo "fresh-install-check: $(cd "$root/root/packages" && echo *.deb)"

failed=0
fail() { echo "FAIL: $*"; failed=1; }
fresh_root_run /bin/bash -c 'export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq man-db >/dev/null &&
  cd /root/packages && apt-get install -y -qq ./savro-tools_*.deb ./savro_*.deb >/dev/null' ||
  { echo "FAIL: apt-get install of the packages"; exit 1; }
for package in savro-tools savro; do
  installed=$(fresh_root_run dpkg-query -W -f='${Version} ${Status}' "$package")
  [ "$installed" = "$version install ok installed" ] || fail "$package: $installed"
done

page=$(fresh_root_run /bin/bash -c 'MANWIDTH=80 man savro-monitor 2>&1')
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO"; do
  grep -qx "$section" <<<"$page" || fail "man savro-monitor shows no $section"
done
grep -q 'FtpPassword' <<<"$page" || fail "man savro-monitor does not say where the login comes from"

for program in savro savro-monitor savro-evm savro-makeframes savro-modem-sim; do
  said=$(fresh_root_run "/usr/bin/$program" --version) || fail "$program --version failed"
  [ "$said" = "$program $version" ] || fail "$program --version says $said, not $version"
  echo "fresh-install-check: $said"
  if fresh_root_run ldd "/usr/bin/$program" | grep -qi 'qt6test'; then
    fail "$program needs Qt's test library"
  fi
done
echo "fresh-install-check: $([ "$failed" -eq 0 ] && echo passed || echo failed)"
exit "$failed"
