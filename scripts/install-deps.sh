#!/usr/bin/env bash
# Installs every Debian package needed to build, test and run Korvel (clang
# and its sanitizer and fuzzer run-time libraries for the fuzz targets).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential clang libclang-rt-dev cmake ninja-build pkg-config \
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev \
  libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev \
  python3 python3-dbf python3-dbfread \
  xvfb xauth trayer xdotool x11-utils imagemagick fonts-dejavu-core \
  >/dev/null
