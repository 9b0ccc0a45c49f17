#!/usr/bin/env bash
# Sets up Korvel, writes a sample store folder and runs the server and the tray
# client of POS 1 on it. Uses the current display; without one it starts a
# virtual desktop (Xvfb with a tray host) and leaves a screenshot in the folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
store=${1:-$root/out/sample-store}

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target KorvelServer Korvel korvel-sample-store

rm -rf "$store"
mkdir -p "$(dirname "$store")"
"$root/build/tools/korvel-sample-store" "$store" --small
echo "Sample store: $store"

run() {
  cd "$store"
  "$root/build/server/KorvelServer" &
  server=$!
  sleep 2
  "$root/build/client/Korvel" 1 &
  client=$!
  trap 'kill $server $client 2>/dev/null || true' EXIT
  if [ -n "${KORVEL_DEMO_SECONDS:-}" ]; then
    sleep "$KORVEL_DEMO_SECONDS"
    import -window root "$store/screenshot.png" 2>/dev/null || true
    echo "Screenshot: $store/screenshot.png"
  else
    wait $server
  fi
}

if [ -n "${DISPLAY:-}" ]; then
  run
else
  export KORVEL_DEMO_SECONDS=${KORVEL_DEMO_SECONDS:-20}
  export -f run
  export root store
  bash scripts/with-desktop.sh bash -c run
fi
