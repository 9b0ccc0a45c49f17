#!/usr/bin/env bash
# Sets up Korvel, writes a sample store folder and runs the server and the tray
# client of POS 1 on it, the server checking every 5 s and the client polling
# every 2 s. Uses the current display; without one it starts a virtual desktop
# (Xvfb with a tray host) and leaves a screenshot in the folder.
#   scripts/run-sample.sh [STORE_FOLDER]   (default out/sample-store in the checkout)
# The folder must be new, empty or one this script wrote. It removes nothing
# but what it wrote there before: the files its list names (".korvel-sample")
# and those the programs write.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
root=$PWD
store=${1:-$root/out/sample-store}
case $store in
  /*) ;;
  *) store=$caller/$store ;;
esac
marker=.korvel-sample

# Checked before anything is built or written.
refuse() {
  echo "run-sample: $store $*; give an empty or new folder" >&2
  exit 1
}
if [ -e "$store" ] || [ -L "$store" ]; then
  [ -d "$store" ] || refuse "is not a folder"
  if [ -n "$(ls -A "$store")" ] && { [ ! -f "$store/$marker" ] || [ -L "$store/$marker" ]; }; then
    refuse "holds files this script did not write"
  fi
fi

bash scripts/install-deps.sh  # installs only what is missing
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_BUILD_TESTS=ON >/dev/null
cmake --build build -j"$(nproc)" --target KorvelServer Korvel korvel-sample-store korvel_e2e_store

# What an earlier run wrote goes: the files on its list and those the programs
# write; only plain files, so nothing else is followed or emptied.
mkdir -p "$store"
cd "$store"
if [ -f "$marker" ] && [ ! -L "$marker" ]; then
  mapfile -t written <"$marker"
  for f in "${written[@]}" KVPOSALRT.DBF MONEYDROPS.DBF Korvel.db KVAlert[0-9]*.alt screenshot.png; do
    case $f in */* | . | .. | "") continue ;; esac
    if [ -f "$f" ] && [ ! -L "$f" ]; then rm -f -- "$f"; fi
  done
  rm -f -- "$marker"
fi
before=$(ls -A)
"$root/build/tools/korvel-sample-store" "$store" --small
"$root/build/tests/e2e/korvel_e2e_store" settings server=5 pos=2
# The list of what this run wrote, for the next run to remove.
comm -13 <(echo "$before" | sort) <(ls -A | sort) >"$marker"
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

cd "$root"
if [ -n "${DISPLAY:-}" ]; then
  run
else
  export KORVEL_DEMO_SECONDS=${KORVEL_DEMO_SECONDS:-20}
  export -f run
  export root store
  bash scripts/with-desktop.sh bash -c run
fi
