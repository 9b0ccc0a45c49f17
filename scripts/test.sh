#!/usr/bin/env bash
# Builds Korvel and runs every test (widget tests offscreen, desktop tests
# under their own Xvfb with a tray host), then shows the soak's figures.
set -euo pipefail
cd "$(dirname "$0")/.."
# CI builds with warnings as errors; a developer's build only shows them.
werror=OFF
[ -z "${CI:-}" ] || werror=ON
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_BUILD_TESTS=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=$werror >/dev/null
cmake --build build -j"$(nproc)"
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 600
cat tests/e2e/artifacts/soak/summary.txt
