#!/usr/bin/env bash
# The real server program on the display that scripts/with-desktop.sh provides,
# in a data folder where it cannot create its own tables (a folder named
# MONEYDROPS.DBF): the "will now terminate" message shows, then the follow-up
# errors; each box is closed with Enter, and then the program ends by itself.
#   failed_start_desktop_test.sh KORVELSERVER
set -euo pipefail
source "$(dirname "$0")/../../scripts/desktop-lib.sh"
server=$1
desktop_test_begin

cd "$work"
mkdir MONEYDROPS.DBF
"$server" >"$work/server.log" 2>&1 &
pid=$!
started "$pid"
windows() { xdotool search --onlyvisible --name '^Korvel Server$' 2>/dev/null; }

waitfor 20 windows || fail "no box showed"
# The main window shows after the first box: the box stays in front of it.
two_windows() { [ "$(windows | wc -l)" -ge 2 ]; }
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
    ended "$pid" && break
    for w in $(windows); do
        xdotool windowfocus --sync "$w" key Return 2>/dev/null && presses=$((presses + 1)) || true
    done
    sleep 0.1
done
ended "$pid" || fail "the program is still running after its boxes were closed"
reap "$pid"
[ "$status" -eq 0 ] || fail "exit status $status"
[ "$presses" -ge 2 ] || fail "expected the message and a follow-up error, pressed $presses times"
echo "ended after $presses presses"
