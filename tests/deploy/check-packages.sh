#!/usr/bin/env bash
# check-packages.sh BUILD_DIR with-window|without-window: cpack -G DEB makes savro-tools (the
# command-line tools, man pages, service unit, deployment files) and, with the window, savro
# (the window, its desktop entry and icons, depending on fonts-dejavu-extra); dpkg-deb lists
# what each holds. Both are as Debian expects them: lintian finds no error or warning (when
# it is installed; scripts/setup.sh installs it), the programs are stripped and none needs
# Qt's test library, the manual pages are compressed, each package has its copyright file and
# changelog, and the packages and every program say the version of the build; the alert
# rules' tests pass where the package installs them.
set -euo pipefail
build=$1 window=$2
for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-parsechangelog readelf; do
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
version=$(cat "$build/savro-version.txt")

# What both packages share: lintian's verdict, the version, the documents Debian asks for,
# stripped programs that need no test library, a description that reads as one.
check_package() {
  local deb=$1 name=$2 unpacked="$out/$2-unpacked" program page
  if command -v lintian >/dev/null; then
    # A temporary folder of its own: lintian leaves files of its cache behind.
    mkdir -p "$out/lintian-tmp"
    TMPDIR="$out/lintian-tmp" lintian --fail-on error,warning "$deb" >"$out/lintian.log" 2>&1 ||
      fail "lintian on $name: $(grep -v 'root privileges' "$out/lintian.log")"
  else
    echo "lintian is not installed (scripts/setup.sh installs it): its check of $name skipped"
  fi
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
    fail "$name has the version $(dpkg-deb -f "$deb" Version), the build says $version"
  local maintainer
  maintainer=$(dpkg-deb -f "$deb" Maintainer)
  if ! [[ $maintainer =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\.[^@\>]+\>$ ]] || [[ $maintainer == *@localhost* ]]; then
    fail "$name: the maintainer is not a name with a mail address off this machine: $maintainer"
  fi
  if dpkg-deb -f "$deb" Description | grep -q '^ *;\| ;'; then
    fail "$name: a list separator in the description: $(dpkg-deb -f "$deb" Description)"
  fi
  dpkg-deb -x "$deb" "$unpacked"
  local doc="$unpacked/usr/share/doc/$name"
  [ -f "$doc/copyright" ] || fail "$name lacks /usr/share/doc/$name/copyright"
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$doc/copyright" 2>/dev/null || fail "$name: copyright is not in the machine-readable form"
  if [ -f "$doc/changelog.gz" ]; then
    gunzip -c "$doc/changelog.gz" >"$out/changelog"
    [ "$(dpkg-parsechangelog -l "$out/changelog" -S Version)" = "$version" ] ||
      fail "$name: the changelog's latest entry is not $version"
  else
    fail "$name lacks /usr/share/doc/$name/changelog.gz"
  fi
  for page in "$unpacked"/usr/share/man/man*/*; do
    [ -e "$page" ] || continue
    case $page in *.gz) ;; *) fail "$name: uncompressed manual page ${page#"$unpacked"}" ;; esac
  done
  for program in "$unpacked"/usr/bin/*; do
    if readelf -S "$program" | grep -q '\.debug_\|\.symtab'; then
      fail "$name: $(basename "$program") is not stripped"
    fi
    if ldd "$program" | grep -qi 'qt6test\|libQt6Test'; then
      fail "$name: $(basename "$program") needs Qt's test library: $(ldd "$program" | grep -i test)"
    fi
    [ "$("$program" --version)" = "$(basename "$program") $version" ] ||
      fail "$name: $(basename "$program") --version says $("$program" --version), not $version"
  done
  if dpkg-deb -f "$deb" Depends | grep -qi 'libqt6test'; then
    fail "$name depends on Qt's test library: $(dpkg-deb -f "$deb" Depends)"
  fi
}

tools=$(ls "$out"/savro-tools_*.deb 2>/dev/null | head -1)
[ -n "$tools" ] || { echo "no savro-tools package"; ls "$out"; exit 1; }
tools_files=$(contents "$tools")
for f in /usr/bin/savro-monitor /usr/bin/savro-modem-sim /usr/bin/savro-evm \
         /usr/bin/savro-makeframes /usr/lib/systemd/system/savro-monitor.service \
         /usr/lib/systemd/system/savro-monitor@.service \
         /usr/share/savro/deploy/prometheus.yml /usr/share/savro/deploy/prometheus-shards.yml \
         /usr/share/savro/deploy/savro-alerts.yml /usr/share/savro/deploy/savro-alerts.test.yml \
         /usr/share/savro/deploy/savro-fleet.json; do
  grep -qx "$f" <<<"$tools_files" || fail "savro-tools lacks $f"
done
for f in /usr/bin/savro /usr/share/applications/savro.desktop; do
  grep -qx "$f" <<<"$tools_files" && fail "savro-tools holds the window's $f"
done
check_package "$tools" savro-tools
# The alert rules' unit tests run where the package puts them, beside the rules they name.
if command -v promtool >/dev/null; then
  promtool test rules "$out/savro-tools-unpacked/usr/share/savro/deploy/savro-alerts.test.yml" \
    >"$out/promtool.log" 2>&1 || fail "the installed rules' tests: $(cat "$out/promtool.log")"
fi
# A headless server takes the tools without Qt: neither the package's dependencies nor any
# program it holds names a Qt library.
tools_depends=$(dpkg-deb -f "$tools" Depends)
grep -qi 'qt' <<<"$tools_depends" && fail "savro-tools depends on Qt: $tools_depends"
# The monitor's HTTP server, TLS and password hashes come from these libraries.
for library in libmicrohttpd12 libgnutls30 libcrypt1; do
  grep -q "$library" <<<"$tools_depends" || fail "savro-tools does not depend on $library: $tools_depends"
done
for program in "$out"/savro-tools-unpacked/usr/bin/*; do
  if objdump -p "$program" | awk '$1 == "NEEDED" {print $2}' | grep -qi 'qt'; then
    fail "$(basename "$program") needs a Qt library"
  fi
done
# Every man page the build installs goes with the tools, compressed.
man_installed=$(cd "$build" && cmake --install . --prefix "$out/root" --component tools >/dev/null &&
                cd "$out/root" && find . -path '*/man/*' -type f | sed 's|^\.|/usr|')
for f in $man_installed; do
  grep -qx "$f.gz" <<<"$tools_files" || fail "savro-tools lacks the man page $f.gz"
done

if [ "$window" = with-window ]; then
  gui=$(ls "$out"/savro_*.deb 2>/dev/null | head -1)
  [ -n "$gui" ] || { echo "no savro package"; ls "$out"; exit 1; }
  gui_files=$(contents "$gui")
  for f in /usr/bin/savro /usr/share/applications/savro.desktop \
           /usr/share/icons/hicolor/scalable/apps/savro.svg /usr/share/man/man1/savro.1.gz; do
    grep -qx "$f" <<<"$gui_files" || fail "savro lacks $f"
  done
  grep -q '^/usr/bin/savro-' <<<"$gui_files" && fail "savro holds command-line tools"
  dpkg-deb -f "$gui" Depends | grep -q 'fonts-dejavu-extra' || fail "savro does not depend on fonts-dejavu-extra"
  dpkg-deb -f "$gui" Depends | grep -q 'libqt6widgets6' || fail "savro does not depend on Qt"
  check_package "$gui" savro
fi
[ "$failed" -eq 0 ] && echo "packages: $(basename "$tools")${gui:+ $(basename "$gui")}"
exit "$failed"
