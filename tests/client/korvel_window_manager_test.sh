#!/usr/bin/env bash
# The real tray client under a real window manager (openbox) on the display
# that scripts/with-desktop.sh provides: once an alert shows, only SNOOZE and
# the tray menu's Close put it away. Alt+F4, the window manager's close,
# minimising, a full-screen program that takes the focus and a switch of
# workspace each leave the alert in front within two keep-on-top ticks, none
# of the ticks takes the keyboard from the program the clerk types in, and
# SNOOZE works afterwards. A box of the client stays above the alert.
#   korvel_window_manager_test.sh KORVEL SET_POLL_INTERVAL POS_PROGRAM ARTIFACT_FOLDER
set -euo pipefail
source "$(dirname "$0")/../../scripts/desktop-lib.sh"
korvel=$1
set_poll=$2
pos_program=$3
artifacts=$4

desktop_test_begin
pos_folder
start_openbox

# The topmost mapped window at a point of the screen (the alert's centre by
# default): a window, or the window manager's frame around one.
top_at() {
    local px=${1:-$((x + w / 2))} py=${2:-$((y + h / 2))} id
    for id in $(xwininfo -root -children | awk -v px="$px" -v py="$py" '$1 ~ /^0x/ {
            n = split($(NF - 1), g, /[x+]/); split($NF, a, /\+/)
            if (n == 4 && px >= a[2] && px < a[2] + g[1] && py >= a[3] && py < a[3] + g[2]) print $1 }'); do
        if outputs IsViewable xwininfo -id "$id"; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
hex() { printf '0x%x' "$1"; }
# In front: on top of the stack, and what the screen shows there is the alert
# (the stand-in program is navy).
in_front() {
    local top shown
    top=$(top_at) || return 1
    outputs "$(hex "$win")" xwininfo -tree -id "$top" || return 1
    shown=$(import -window root -crop "1x1+$((x + w / 2))+$((y + h / 2))" -format '%[hex:p{0,0}]' info: 2>/dev/null)
    [ -n "$shown" ] && [ "${shown:0:6}" != "000080" ]
}
# "Within two keep-on-top ticks" of a second each, with a little room for a busy machine.
two_ticks() { waitfor 3 "$@"; }
focus() { xdotool getwindowfocus; }

"$set_poll" 1
start_korvel 3
waitfor 10 tray_icon || fail "the icon is not in the tray"

printf 'Ann, it'\''s time to drop some CASH from Tray #2\r\n' >KVAlert3.alt
await_alert 10
[ "$x $y $w $h" = "202 174 620 420" ] || fail "alert window at $x $y, ${w}x$h"
two_ticks in_front || fail "the alert is not in front when it shows"
# The one time the alert takes the keyboard focus: when it shows.
[ "$(focus)" = "$win" ] || fail "the alert did not take the focus when it showed"

# Alt+F4 and the window manager's Close (wmctrl), then the close request itself
# as a window manager sends it: the alert stays.
xdotool key --clearmodifiers alt+F4
wmctrl -i -c "$win" || true
"$pos_program" --close "$win"
holds_for 3 in_front || fail "a close request put the alert away"
kill -0 "$pid" || fail "the client ended on a close request"
import -window root "$artifacts/after_close_requests.png"

# Minimised by the window manager (as its Iconify or a taskbar does).
xdotool windowminimize "$win" || true
wmctrl -i -r "$win" -b add,hidden || true
sleep 0.3
two_ticks in_front || fail "the alert stays minimised"

# A full-screen program that takes the focus: the alert is back in front at
# the next ticks, and what the clerk types still goes to the program.
: >keys.log
"$pos_program" "$work/keys.log" >"$work/program.log" 2>&1 &
program=$!
started "$program"
program_window() { window_named '^POS program$'; }
waitfor 10 program_window || fail "the stand-in program did not show"
pw=$(program_window)
outputs _NET_WM_STATE_FULLSCREEN xprop -id "$pw" _NET_WM_STATE || fail "the stand-in program is not full-screen"
xdotool mousemove 5 5 click 1 # into the program, away from the alert
waitfor 5 test "$(focus)" = "$pw" || fail "the program did not take the focus"
two_ticks in_front || fail "the full-screen program covers the alert"
import -window root "$artifacts/over_full_screen.png"
# Three more ticks: the focus stays with the program, and it gets what is typed.
holds_for 3 test "$(focus)" = "$pw" || fail "a keep-on-top tick took the focus"
xdotool type --delay 50 'drop42'
waitfor 5 grep -qx 'drop42' keys.log || fail "keys typed in the program went elsewhere: $(cat keys.log)"
in_front || two_ticks in_front || fail "the alert did not stay in front"

# A switch of workspace: the alert is on the workspace the clerk now looks at.
wmctrl -s 1
waitfor 5 test "$(xprop -root _NET_CURRENT_DESKTOP | awk '{print $NF}')" = 1 || fail "no switch of workspace"
two_ticks in_front || fail "the alert is not on the new workspace"
import -window root "$artifacts/other_workspace.png"
wmctrl -s 0
stop "$program"

# SNOOZE still works: the window goes and the file with it.
snooze_click "$win"
waitfor 5 no_alert_window || fail "SNOOZE did not hide the window"
waitfor 5 test ! -e KVAlert3.alt || fail "SNOOZE did not delete the alert file"

# The next alert shows again, and the tray menu's Close ends the client while
# it shows (a refused close request does not hold the end off).
printf 'Again\r\n' >KVAlert3.alt
waitfor 10 alert_window || fail "no second alert"
icon=$(tray_icon) || fail "no icon in the tray"
read -r ix iy iw ih < <(geometry "$icon")
xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) click 3
# The menu is the client's other unframed window, above the alert.
menu() {
    local top
    top=$(top_at $((ix + iw / 2)) $((iy - 5))) && [ "$top" != "$(hex "$win")" ] &&
        outputs '"Korvel"' xwininfo -id "$top" && echo "$top"
}
waitfor 5 menu || fail "no tray menu"
click_centre "$(menu)" 1
waitfor 5 ended "$pid" || fail "Close did not end the client while the alert showed"
reap "$pid"
[ "$status" -eq 0 ] || fail "the client ended with $status"
rm -f KVAlert3.alt

# A POS number that does not convert: SNOOZE's error box, which openbox
# manages, stays above the alert window at every tick.
printf 'Drop cash\r\n' >KVAlertx3.alt
start_korvel x3
await_alert 10
snooze_click "$win"
waitfor 5 client_box "$pid" || fail "no error box on SNOOZE"
box=$(client_box "$pid")
box_in_front() {
    local top
    top=$(top_at) || return 1
    outputs "$(hex "$box")" xwininfo -tree -id "$top"
}
two_ticks box_in_front || fail "the error box is not above the alert window"
holds_for 3 box_in_front || fail "the error box was buried under the alert window"
import -window root "$artifacts/box_above_alert.png"
alert_window >/dev/null || fail "the alert window went"
echo "PASS: under openbox the alert stays in front until SNOOZE; screenshots in $artifacts"
