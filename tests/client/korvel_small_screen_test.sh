#!/usr/bin/env bash
# The real tray client at QT_SCALE_FACTOR=2 on a 1024 x 768 screen (the one
# scripts/with-desktop.sh provides) and on an 800 x 600 screen (a display of
# its own): where the designed 620 x 420 does not fit, the alert window opens
# fitted to the screen, wholly on it, and SNOOZE works.
#   korvel_small_screen_test.sh KORVEL SET_POLL_INTERVAL ARTIFACT_FOLDER
set -euo pipefail
source "$(dirname "$0")/../../scripts/desktop-lib.sh"
korvel=$1
set_poll=$2
artifacts=$3
desktop_test_begin
pos_folder
"$set_poll" 1

# alert_fits NAME: an alert at scale 2 on the current display opens wholly on
# the screen, and SNOOZE at the button's place hides it.
alert_fits() {
    local name=$1 sw sh
    read -r sw sh < <(screen_size)
    printf 'BARTHOLOMEW WINTERBOTTOMS, it'\''s time to drop some CASH from Tray #12\r\n' >KVAlert3.alt
    QT_SCALE_FACTOR=2 start_korvel 3
    await_alert 15
    echo "$name: the alert window is ${w}x$h at $x,$y on ${sw}x$sh"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$sw" ] && [ $((y + h)) -le "$sh" ] ||
        fail "$name: the alert window (${w}x$h at $x,$y) is not wholly on the ${sw}x$sh screen"
    # Fitted, not shrunk further than the screen asks: one side fills it.
    [ "$w" -ge $((sw - 2)) ] || [ "$h" -ge $((sh - 2)) ] || fail "$name: ${w}x$h does not use the screen"
    waitfor 5 test "$(reddest_shot "$artifacts/$name.png")" != 0 || true
    snooze_click "$win"
    waitfor 5 no_alert_window || fail "$name: SNOOZE did not hide the window"
    waitfor 5 test ! -e KVAlert3.alt || fail "$name: SNOOZE did not delete the alert file"
    stop "$pid"
}

[ "$(screen_size)" = "1024 768" ] || fail "the desktop is $(screen_size), not 1024 768"
alert_fits 1024x768_scale2

# An 800 x 600 screen of its own.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
started $!
waitfor 30 test -s "$work/display" || fail "no 800x600 display"
export DISPLAY=":$(head -n1 "$work/display")"
waitfor 30 xdpyinfo || fail "the 800x600 display takes no connection"
alert_fits 800x600_scale2
echo "PASS: at scale 2 the alert window opens wholly on 1024x768 and 800x600 screens; screenshots in $artifacts"
