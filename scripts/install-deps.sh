#!/usr/bin/env bash
# Installs every Debian package needed to build, test and run Korvel. Only
# missing packages are installed: when all are there it needs neither root
# nor the package registry. clang and its sanitizer and fuzzer run-time
# libraries are for the fuzz targets.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
packages=(
  build-essential clang libclang-rt-dev cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-dbf python3-dbfread
  xvfb xauth trayer xdotool x11-utils imagemagick fonts-dejavu-core
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${db:Status-Status}\n' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0
echo "install-deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
