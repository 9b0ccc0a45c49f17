#!/usr/bin/env bash
# Sets up Korvel, writes a sample store folder and runs the server and the tray
# client of POS 1 on it, the server checking every 5 s and the client polling
# every 2 s. Uses the current display; without one it starts a virtual desktop
# (Xvfb with a tray host) and leaves a screenshot in the folder.
#   scripts/run-sample.sh [STORE_FOLDER]   (default out/sample-store)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
store=${1:-$root/out/sample-store}

bash scripts/install-deps.sh  # installs only what is missing
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_BUILD_TESTS=ON >/dev/null
cmake --build build -j"$(nproc)" --target KorvelServer Korvel korvel-sample-store korvel_e2e_store

# A folder given here is replaced only if this script wrote it (or it is
# empty): never a store's own data.
if [ -n "${1:-}" ] && [ -d "$store" ] && [ -n "$(ls -A "$store")" ] && [ ! -e "$store/.korvel-sample" ]; then
  echo "run-sample: $store holds other files; give an empty or new folder" >&2
  exit 1
fi
rm -rf "$store"
mkdir -p "$store"
touch "$store/.korvel-sample"
"$root/build/tools/korvel-sample-store" "$store" --small
(cd "$store" && "$root/build/tests/e2e/korvel_e2e_store" settings server=5 pos=2)
echo "Sample store: $store"

run() {
  cd "$store"
  "$root/build/server/KorvelServer" &
  server=$!
  trap 'kill $server $client 2>/dev/null || true' EXIT
  client=
  sleep 2
  "$root/build/client/Korvel" 1 &
  client=$!
  if [ -n "${KORVEL_DEMO_SECONDS:-}" ]; then
    # Server window to the top left, so that the alert (centred) leaves its grid in view.
    xdotool search --all --onlyvisible --pid "$server" --name '^Korvel Server$' windowmove 0 0 >/dev/null 2>&1 || true
    sleep "$KORVEL_DEMO_SECONDS"
    # The alert blinks: of a few shots, keep the one with the most red.
    source "$root/scripts/desktop-lib.sh"
    reddest_shot "$store/screenshot.png" >/dev/null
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
