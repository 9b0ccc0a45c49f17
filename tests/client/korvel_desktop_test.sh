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
mkdir -p "$artifacts"

work=$(mktemp -d)
pid=
viewer=
trayer_pid=
cleanup() {
    if [ -n "$trayer_pid" ]; then kill "$trayer_pid" 2>/dev/null || true; fi
    if [ -n "$viewer" ]; then kill "$viewer" 2>/dev/null || true; fi
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    xwininfo -root -tree >&2 || true
    cat "$work/korvel.log" >&2 || true
    exit 1
}
alert_window() { xdotool search --onlyvisible --name '^frmKorvel$' | head -n1 | grep .; }
no_alert_window() { ! alert_window; }
top_window() { xwininfo -root -children | awk '$1 ~ /^0x/ {print $1; exit}'; }
is_on_top() { [ "$(top_window)" = "$(printf '0x%x' "$1")" ]; }

cd "$work"
: >CONFIG.DBF  # a store's folder, as far as the client looks

# Without a POS number: the usage box, then the end once it is closed. Nothing
# polls meanwhile: a file of the name an empty number would give never brings
# the window up, and the settings are read only once the box is closed.
printf 'Not for anyone\r\n' >KVAlert.alt
"$korvel" >"$work/usage.log" 2>&1 &
pid=$!
usage_box() { xdotool search --onlyvisible --name '^Korvel POS Client$' | head -n1 | grep .; }
waitfor 10 usage_box || fail "no usage box"
box=$(usage_box)
import -window root "$artifacts/korvel_usage.png"
not_polled() { [ ! -e Korvel.db ] && no_alert_window; }
# Past the first poll, due a second after the start.
holds_for 2 not_polled || fail "a poll ran while the usage box showed"
read -r bx by bw bh < <(geometry "$box")
[ $((bx + bw / 2 - 512)) -le 2 ] && [ $((512 - bx - bw / 2)) -le 2 ] || fail "usage box not centred"
xdotool windowfocus --sync "$box"
xdotool key Return
client_ended() { ! kill -0 "$pid" 2>/dev/null; }
waitfor 5 client_ended || fail "no end after the usage box"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the client ended with $status after the usage box"
[ -e Korvel.db ] || fail "the start without a POS number did not write the settings"
no_alert_window || fail "a window shows"
rm KVAlert.alt

"$set_poll" 1

# A POS number of 8-bit bytes names its alert file with those very bytes.
pos=$'\xe9'
printf 'Drop cash\r\n' >"KVAlert$pos.alt"
"$korvel" "$pos" >"$work/korvel.log" 2>&1 &
pid=$!
waitfor 10 alert_window || fail "no alert for the POS number \\xe9"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
rm "KVAlert$pos.alt"

"$korvel" 3 >"$work/korvel.log" 2>&1 &
pid=$!

# The icon is embedded in trayer's panel; no window shows.
panel=$(xdotool search --name '^panel$' | head -n1 || true)
icon_in_tray() { xwininfo -tree -id "$panel" | grep -q '("Korvel" "Korvel")'; }
if [ -n "$panel" ]; then
    waitfor 10 icon_in_tray || fail "the icon is not in the tray"
else
    echo "no tray host: the icon waits for one"
fi
holds_for 2 no_alert_window || fail "a window shows without an alert"

# An alert file brings the window up, centred and marked to stay on top.
printf 'Ann, it'\''s time to drop some CASH from Tray #2\r\n' >KVAlert3.alt
waitfor 10 alert_window || fail "no alert window"
win=$(alert_window)
read -r x y w h < <(geometry "$win")
[ "$w x $h" = "620 x 420" ] || fail "size ${w}x$h"
[ "$x $y" = "202 174" ] || fail "not centred: $x $y"
xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "not marked above"

# Another window mapped over it: within a second the alert is on top again.
display -size 760x260 -geometry +130+120 -title cover xc:navy &
viewer=$!
waitfor 10 xdotool search --onlyvisible --name '^cover$' || fail "the cover window did not show"
waitfor 3 is_on_top "$win" || fail "the alert window is not brought to the front"

# The screenshot: of a few, the one that caught the message in its red phase.
# Taken again (up to 20 times) until one shows red: a busy machine may paint late.
red_on_screen() { awk "BEGIN{exit !($(reddest_shot "$artifacts/korvel_alert.png") > 0.005)}"; }
waitfor 2 red_on_screen || fail "no red message on the screen"
kill "$viewer"
viewer=

# SNOOZE hides the window and deletes the file.
xdotool mousemove $((x + 12 + 298)) $((y + 264 + 72)) click 1
waitfor 5 no_alert_window || fail "SNOOZE did not hide the window"
waitfor 5 test ! -e KVAlert3.alt || fail "SNOOZE did not delete the alert file"
kill -0 "$pid" || fail "the client ended"

if [ -z "$panel" ]; then
    trayer --edge bottom --align right --widthtype request --height 32 --transparent false \
        --expand true --SetDockType true >"$work/trayer.log" 2>&1 &
    trayer_pid=$!
    waitfor 10 xdotool search --name '^panel$' || fail "trayer did not start"
    panel=$(xdotool search --name '^panel$' | head -n1)
    waitfor 10 icon_in_tray || fail "the icon did not join the tray host that started later"
fi

# Right click on the icon opens the menu; its only item, Close, ends the client.
icon=$(xwininfo -tree -id "$panel" | awk '/\("Korvel" "Korvel"\)/{print $1; exit}')
read -r ix iy iw ih < <(geometry "$icon")
xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) click 3
menu_open() { [ "$(top_window)" != "" ] && xwininfo -id "$(top_window)" | grep -q '"Korvel"'; }
waitfor 5 menu_open || fail "no tray menu"
read -r mx my mw mh < <(geometry "$(top_window)")
import -window root "$artifacts/korvel_tray_menu.png"
xdotool mousemove $((mx + mw / 2)) $((my + mh / 2)) click 1
waitfor 5 client_ended || fail "Close did not end the client"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the client ended with $status"

client_box() { xdotool search --all --onlyvisible --pid "$pid" --name '^Korvel POS Client$' | head -n1 | grep .; }
window_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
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
tray_icon() { xwininfo -tree -id "$panel" | awk '/\("Korvel" "Korvel"\)/{print $1; exit}' | grep .; }
# close_from_tray: right click on the icon, the menu opens and stays open, its Close ends the client.
close_from_tray() {
    local icon ix iy iw ih mx my mw mh status=0
    icon=$(tray_icon) || fail "no icon in the tray"
    read -r ix iy iw ih < <(geometry "$icon")
    xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) click 3
    waitfor 5 menu_open || fail "no tray menu while a box is open"
    holds_for 2 menu_stays || fail "the tray menu closed while a box is open"
    read -r mx my mw mh < <(geometry "$(top_window)")
    xdotool mousemove $((mx + mw / 2)) $((my + mh / 2)) click 1
    waitfor 5 client_ended || fail "Close did not end the client while a box was open"
    wait "$pid" || status=$?
    pid=
    [ "$status" -eq 0 ] || fail "the client ended with $status"
}

# A POS number that does not convert: SNOOZE's error box shows above the alert
# window, which is raised every second, and at every press; the tray menu
# opens and Close ends the client while the box is open.
printf 'Drop cash\r\n' >KVAlertx3.alt
"$korvel" x3 >"$work/korvel.log" 2>&1 &
pid=$!
waitfor 10 tray_icon || fail "the icon is not in the tray"
waitfor 10 alert_window || fail "no alert window for x3"
win=$(alert_window)
read -r x y w h < <(geometry "$win")
snooze_press() { xdotool mousemove $((x + 12 + 298)) $((y + 264 + 72)) click 1; }
snooze_press
waitfor 5 client_box || fail "no error box on SNOOZE"
box=$(client_box)
box_on_top() { on_top_settled "$box"; }
holds_for 3 box_on_top || fail "the error box is buried under the alert window"
import -window root "$artifacts/korvel_snooze_error.png"
snooze_press  # reaches SNOOZE; the box for it is the one in front
holds_for 2 box_on_top || fail "the error box is not in front after a further press"
[ "$(xdotool search --all --onlyvisible --pid "$pid" --name '^Korvel POS Client$' | wc -l)" -eq 1 ] ||
    fail "more than one box for the same error"
xdotool windowfocus --sync "$box"
xdotool key Return
waitfor 5 window_gone "$box" || fail "OK did not close the error box"
snooze_press
waitfor 5 client_box || fail "a press after the box was closed showed no box"
box=$(client_box)
waitfor 3 box_on_top || fail "the second error box is not above the alert window"
[ -e KVAlertx3.alt ] || fail "the alert file went although SNOOZE failed"
alert_window >/dev/null || fail "the alert window went although SNOOZE failed"
close_from_tray
rm KVAlertx3.alt

# A damaged "Korvel.db": the start's error box shows, and the tray menu still
# opens and ends the client. Polls wait while the box is open.
printf 'XXXX not a settings file\r\n' >Korvel.db
"$korvel" 3 >"$work/korvel.log" 2>&1 &
pid=$!
waitfor 10 tray_icon || fail "the icon is not in the tray"
waitfor 10 client_box || fail "no error box for a damaged Korvel.db"
close_from_tray
echo "PASS: tray icon, alert on top, SNOOZE, Close; error boxes above the window, tray menu and Close while one shows; screenshot $artifacts/korvel_alert.png"
