#!/usr/bin/env bash
# The real tray client on the display that scripts/with-desktop.sh provides:
# the icon sits in the tray, an alert file brings the window up centred and on
# top, SNOOZE hides it and deletes the file, and the tray menu's Close ends it.
# A POS number's bytes name the alert file as given, 8-bit ones too.
# Started without a tray host, the client alerts and snoozes all the same, and
# its icon joins the tray host that starts later.
#   korvel_desktop_test.sh KORVEL SET_POLL_INTERVAL ARTIFACT_FOLDER
set -euo pipefail
source "$(dirname "$0")/../../scripts/desktop-lib.sh"
korvel=$1
set_poll=$2
artifacts=$3
desktop_test_begin
pos_folder

# Without a POS number: the usage box, then the end once it is closed. Nothing
# polls meanwhile: a file of the name an empty number would give never brings
# the window up, and the settings are read only once the box is closed.
printf 'Not for anyone\r\n' >KVAlert.alt
"$korvel" >"$work/usage.log" 2>&1 &
pid=$!
started "$pid"
waitfor 10 client_box || fail "no usage box"
box=$(client_box)
import -window root "$artifacts/korvel_usage.png"
not_polled() { [ ! -e Korvel.db ] && no_alert_window; }
# Past the first poll, due a second after the start.
holds_for 2 not_polled || fail "a poll ran while the usage box showed"
read -r bx by bw bh < <(geometry "$box")
[ $((bx + bw / 2 - 512)) -le 2 ] && [ $((512 - bx - bw / 2)) -le 2 ] || fail "usage box not centred"
xdotool windowfocus --sync "$box"
xdotool key Return
waitfor 5 ended "$pid" || fail "no end after the usage box"
reap "$pid"
[ "$status" -eq 0 ] || fail "the client ended with $status after the usage box"
[ -e Korvel.db ] || fail "the start without a POS number did not write the settings"
no_alert_window || fail "a window shows"
rm KVAlert.alt

"$set_poll" 1

# A POS number of 8-bit bytes names its alert file with those very bytes.
pos=$'\xe9'
printf 'Drop cash\r\n' >"KVAlert$pos.alt"
start_korvel "$pos"
await_alert 10
stop "$pid"
rm "KVAlert$pos.alt"

start_korvel 3

# The icon is embedded in trayer's panel; no window shows.
if tray_panel >/dev/null; then
    waitfor 10 tray_icon || fail "the icon is not in the tray"
else
    echo "no tray host: the icon waits for one"
fi
holds_for 2 no_alert_window || fail "a window shows without an alert"

# An alert file brings the window up, centred and marked to stay on top.
printf 'Ann, it'\''s time to drop some CASH from Tray #2\r\n' >KVAlert3.alt
await_alert 10
[ "$w x $h" = "620 x 420" ] || fail "size ${w}x$h"
[ "$x $y" = "202 174" ] || fail "not centred: $x $y"
xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "not marked above"

# Another window mapped over it: within a second the alert is on top again.
display -size 760x260 -geometry +130+120 -title cover xc:navy &
viewer=$!
started "$viewer"
waitfor 10 window_named '^cover$' || fail "the cover window did not show"
waitfor 3 is_on_top "$win" || fail "the alert window is not brought to the front"

# The screenshot: of a few, the one that caught the message in its red phase.
# Taken again (up to 20 times) until one shows red: a busy machine may paint late.
red_on_screen() { awk "BEGIN{exit !($(reddest_shot "$artifacts/korvel_alert.png") > 0.005)}"; }
waitfor 2 red_on_screen || fail "no red message on the screen"
stop "$viewer"

# SNOOZE hides the window and deletes the file.
snooze_click "$win"
waitfor 5 no_alert_window || fail "SNOOZE did not hide the window"
waitfor 5 test ! -e KVAlert3.alt || fail "SNOOZE did not delete the alert file"
kill -0 "$pid" || fail "the client ended"

if ! tray_panel >/dev/null; then
    trayer --edge bottom --align right --widthtype request --height 32 --transparent false \
        --expand true --SetDockType true >"$work/trayer.log" 2>&1 &
    started $!
    waitfor 10 tray_panel || fail "trayer did not start"
    waitfor 10 tray_icon || fail "the icon did not join the tray host that started later"
fi

# Right click on the icon opens the menu; its only item, Close, ends the client.
click_centre "$(tray_icon)" 3
menu_open() { [ "$(top_window)" != "" ] && xwininfo -id "$(top_window)" | grep -q '"Korvel"'; }
waitfor 5 menu_open || fail "no tray menu"
import -window root "$artifacts/korvel_tray_menu.png"
click_centre "$(top_window)" 1
waitfor 5 ended "$pid" || fail "Close did not end the client"
reap "$pid"
[ "$status" -eq 0 ] || fail "the client ended with $status"

# A keep-on-top tick raises the window first and then what belongs above it:
# a look may fall between the two, so one that fails is taken again a few
# times (a window left buried stays so until the next tick, a second later).
settled() {
    local _
    for _ in 1 2 3 4 5; do
        if "$@"; then return 0; fi
        sleep 0.05
    done
    return 1
}
on_top_settled() { settled is_on_top "$1"; }
menu_stays() { settled menu_open; }
# close_from_tray: right click on the icon, the menu opens and stays open, its Close ends the client.
close_from_tray() {
    local icon
    icon=$(tray_icon) || fail "no icon in the tray"
    click_centre "$icon" 3
    waitfor 5 menu_open || fail "no tray menu while a box is open"
    holds_for 2 menu_stays || fail "the tray menu closed while a box is open"
    click_centre "$(top_window)" 1
    waitfor 5 ended "$pid" || fail "Close did not end the client while a box was open"
    reap "$pid"
    [ "$status" -eq 0 ] || fail "the client ended with $status"
}

# A POS number that does not convert: SNOOZE's error box shows above the alert
# window, which is raised every second, and at every press; the tray menu
# opens and Close ends the client while the box is open.
printf 'Drop cash\r\n' >KVAlertx3.alt
start_korvel x3
waitfor 10 tray_icon || fail "the icon is not in the tray"
await_alert 10
snooze_click "$win"
waitfor 5 client_box "$pid" || fail "no error box on SNOOZE"
box=$(client_box "$pid")
box_on_top() { on_top_settled "$box"; }
holds_for 3 box_on_top || fail "the error box is buried under the alert window"
import -window root "$artifacts/korvel_snooze_error.png"
snooze_click "$win" # reaches SNOOZE; the box for it is the one in front
holds_for 2 box_on_top || fail "the error box is not in front after a further press"
[ "$(xdotool search --all --onlyvisible --pid "$pid" --name '^Korvel POS Client$' | wc -l)" -eq 1 ] ||
    fail "more than one box for the same error"
xdotool windowfocus --sync "$box"
xdotool key Return
waitfor 5 window_gone "$box" || fail "OK did not close the error box"
snooze_click "$win"
waitfor 5 client_box "$pid" || fail "a press after the box was closed showed no box"
box=$(client_box "$pid")
waitfor 3 box_on_top || fail "the second error box is not above the alert window"
[ -e KVAlertx3.alt ] || fail "the alert file went although SNOOZE failed"
alert_window >/dev/null || fail "the alert window went although SNOOZE failed"
close_from_tray
rm KVAlertx3.alt

# A damaged "Korvel.db": the start's error box shows, and the tray menu still
# opens and ends the client. Polls wait while the box is open.
printf 'XXXX not a settings file\r\n' >Korvel.db
start_korvel 3
waitfor 10 tray_icon || fail "the icon is not in the tray"
waitfor 10 client_box "$pid" || fail "no error box for a damaged Korvel.db"
close_from_tray
echo "PASS: tray icon, alert on top, SNOOZE, Close; error boxes above the window, tray menu and Close while one shows; screenshot $artifacts/korvel_alert.png"
