#!/usr/bin/env bash
# Installs, from Debian's packages, everything the project needs to build, run and test:
# only what is missing, so a second run installs nothing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  clang-format clang-tidy cppcheck  # scripts/format.sh, scripts/tidy.sh, scripts/cppcheck.sh
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-dejavu-extra  # the dialogs' font, DejaVu Sans Condensed, is in -extra
  xvfb xauth x11-utils imagemagick openbox xdotool  # xdotool: the tools in scripts/screenshot-views.sh
  python3 python3-pyftpdlib curl
  help2man groff-base man-db  # the manual pages, and man and lexgrog that their test reads them with
  prometheus-cpp-dev libsqlite3-dev sqlite3 prometheus dpkg-dev file
  lintian  # the packages' test: Debian's checks of the two packages
  # the monitor's HTTP server (TLS through GnuTLS, bcrypt through libxcrypt, gzip through zlib),
  # and the tools its tests make certificates and password hashes with
  libmicrohttpd-dev libgnutls28-dev libcrypt-dev zlib1g-dev openssl apache2-utils
  clang libclang-rt-14-dev  # the fuzz targets: clang's libFuzzer and sanitizer runtimes
  chromium chromium-driver python3-selenium  # the web view's test in a real browser, its screenshots
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# sudo resets the environment, so the front end is passed through env, after sudo.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
