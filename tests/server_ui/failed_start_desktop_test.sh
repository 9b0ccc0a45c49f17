#!/usr/bin/env bash
# The real server program on the display that scripts/with-desktop.sh provides,
# in a data folder where it cannot create its own tables (a folder named
# MONEYDROPS.DBF): the "will now terminate" message shows, then the follow-up
# errors; each box is closed with Enter, and then the program ends by itself.
#   failed_start_desktop_test.sh KORVELSERVER
set -euo pipefail
source "$(dirname "$0")/../../scripts/desktop-lib.sh"
server=$1

work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    xwininfo -root -tree >&2 || true
    cat "$work/server.log" >&2 || true
    exit 1
}
running() { kill -0 "$pid" 2>/dev/null; }
windows() { xdotool search --onlyvisible --name '^Korvel Server$' 2>/dev/null; }

cd "$work"
mkdir MONEYDROPS.DBF
"$server" >"$work/server.log" 2>&1 &
pid=$!

waitfor 20 windows || fail "no box showed"
# The main window shows after the first box: the box stays in front of it.
two_windows() { [ "$(windows | wc -l)" -ge 2 ]; }
top_window() { xwininfo -root -children | awk '$1 ~ /^0x/ {print $1; exit}'; }
box_in_front() {
    local w h
    read -r _ _ w h < <(geometry "$(top_window)")
    [ "$h" -lt 200 ] && xdotool getwindowname "$(top_window)" | grep -qx 'Korvel Server'
}
waitfor 20 two_windows || fail "the main window did not show"
holds_for 1 box_in_front || fail "the box lies under the main window"
# Enter on every window of the program until it has ended: the modal box takes
# it, the main window behind it gets nothing.
presses=0
for _ in $(seq 300); do
    running || break
    for w in $(windows); do
        xdotool windowfocus --sync "$w" key Return 2>/dev/null && presses=$((presses + 1)) || true
    done
    sleep 0.1
done
running && fail "the program is still running after its boxes were closed"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit status $status"
[ "$presses" -ge 2 ] || fail "expected the message and a follow-up error, pressed $presses times"
echo "ended after $presses presses"
