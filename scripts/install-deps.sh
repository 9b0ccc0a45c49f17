#!/usr/bin/env bash
# Installs every Debian package needed to build, test and run Korvel. Only
# missing packages are installed: when all are there it needs neither root
# nor the package registry. clang and its sanitizer and fuzzer run-time
# libraries are for the fuzz targets; openbox and wmctrl give the desktop
# tests a real window manager; the locales are the ones the tests run under.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
packages=(
  build-essential clang libclang-rt-dev cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev libxcb1-dev
  libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-dbf python3-dbfread
  xvfb xauth trayer xdotool x11-utils imagemagick fonts-dejavu-core
  openbox wmctrl locales
)
locales=(en_US de_DE fr_FR)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${db:Status-Status}\n' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
done
missing_locales=()
for l in "${locales[@]}"; do
  locale -a 2>/dev/null | grep -qix "$l.utf-\?8" || missing_locales+=("$l")
done
[ ${#missing[@]} -gt 0 ] || [ ${#missing_locales[@]} -gt 0 ] || exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
for l in "${missing_locales[@]}"; do
  echo "install-deps: generating the locale $l.UTF-8"
  $SUDO localedef -i "$l" -f UTF-8 "$l.UTF-8"
done
