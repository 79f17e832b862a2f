#!/usr/bin/env bash
# check-packages.sh BUILD_DIR with-window|without-window: cpack -G DEB makes savro-tools (the
# command-line tools, man pages, service unit, deployment files) and, with the window, savro
# (the window, its desktop entry and icons, depending on fonts-dejavu-extra); dpkg-deb lists
# what each holds.
set -euo pipefail
build=$1 window=$2
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  if ! command -v $tool >/dev/null; then
    echo "skipped: $tool is not installed (scripts/setup.sh installs dpkg-dev)"
    exit 77
  fi
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; exit 1; }
failed=0
fail() { echo "FAIL: $*"; failed=1; }
contents() { dpkg-deb --contents "$1" | awk '{print $6}' | sed 's|^\./|/|'; }

tools=$(ls "$out"/savro-tools_*.deb 2>/dev/null | head -1)
[ -n "$tools" ] || { echo "no savro-tools package"; ls "$out"; exit 1; }
tools_files=$(contents "$tools")
for f in /usr/bin/savro-monitor /usr/bin/savro-modem-sim /usr/bin/savro-evm \
         /usr/bin/savro-makeframes /usr/lib/systemd/system/savro-monitor.service \
         /usr/lib/systemd/system/savro-monitor@.service \
         /usr/share/savro/deploy/prometheus.yml /usr/share/savro/deploy/prometheus-shards.yml \
         /usr/share/savro/deploy/savro-alerts.yml \
         /usr/share/savro/deploy/savro-fleet.json; do
  grep -qx "$f" <<<"$tools_files" || fail "savro-tools lacks $f"
done
for f in /usr/bin/savro /usr/share/applications/savro.desktop; do
  grep -qx "$f" <<<"$tools_files" && fail "savro-tools holds the window's $f"
done
# A headless server takes the tools without Qt: neither the package's dependencies nor any
# program it holds names a Qt library.
tools_depends=$(dpkg-deb -f "$tools" Depends)
grep -qi 'qt' <<<"$tools_depends" && fail "savro-tools depends on Qt: $tools_depends"
unpacked="$out/tools-unpacked"
dpkg-deb -x "$tools" "$unpacked"
for program in "$unpacked"/usr/bin/*; do
  if objdump -p "$program" | awk '$1 == "NEEDED" {print $2}' | grep -qi 'qt'; then
    fail "$(basename "$program") needs a Qt library"
  fi
done
# Every man page the build installs goes with the tools.
man_installed=$(cd "$build" && cmake --install . --prefix "$out/root" --component tools >/dev/null &&
                cd "$out/root" && find . -path '*/man/*' -type f | sed 's|^\.|/usr|')
for f in $man_installed; do
  grep -qx "$f" <<<"$tools_files" || fail "savro-tools lacks the man page $f"
done

if [ "$window" = with-window ]; then
  gui=$(ls "$out"/savro_*.deb 2>/dev/null | head -1)
  [ -n "$gui" ] || { echo "no savro package"; ls "$out"; exit 1; }
  gui_files=$(contents "$gui")
  for f in /usr/bin/savro /usr/share/applications/savro.desktop \
           /usr/share/icons/hicolor/scalable/apps/savro.svg; do
    grep -qx "$f" <<<"$gui_files" || fail "savro lacks $f"
  done
  grep -q '^/usr/bin/savro-' <<<"$gui_files" && fail "savro holds command-line tools"
  dpkg-deb -f "$gui" Depends | grep -q 'fonts-dejavu-extra' || fail "savro does not depend on fonts-dejavu-extra"
  dpkg-deb -f "$gui" Depends | grep -q 'libqt6widgets6' || fail "savro does not depend on Qt"
fi
[ "$failed" -eq 0 ] && echo "packages: $(basename "$tools")${gui:+ $(basename "$gui")}"
exit "$failed"
