# Shared by the whole-road tests; sourced, never run. Expects on entry:
#   server, korvel, store_tool, sample_store   programs
#   artifacts                                  folder for screenshots and logs
# and sets up $work (removed at exit unless KORVEL_E2E_KEEP is set) and $store.
# Every wait is bounded; every process started here is ended at exit.

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/desktop-lib.sh"

mkdir -p "$artifacts"
rm -f "$artifacts"/*.png  # screenshots of an earlier run
work=$(mktemp -d)
chmod 755 "$work"
store=$work/store
pids=()
step=0
run_as=()  # e.g. (setpriv --reuid=65534 ...): how the programs are started

cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ -z "${KORVEL_E2E_KEEP:-}" ]; then
        chmod -R u+rwX "$work" 2>/dev/null || true
        rm -rf "$work"
    else
        echo "kept: $work" >&2
    fi
}
trap cleanup EXIT

note() { echo "[$(date +%H:%M:%S)] $*"; }

fail() {
    echo "FAIL: $*" >&2
    shot "failure" || true
    xwininfo -root -tree 2>/dev/null | grep '"' | head -60 >&2 || true
    local f
    for f in "$work"/*.log; do [ -s "$f" ] && { echo "--- $f" >&2; tail -20 "$f" >&2; }; done
    ls -la "$store" >&2 2>/dev/null || true
    exit 1
}

# shot NAME: a numbered screenshot of the whole desktop in the artifacts.
shot() {
    step=$((step + 1))
    import -window root "$artifacts/$(printf '%02d' "$step")_$1.png" 2>/dev/null
}

st() { (cd "$store" && "$store_tool" "$@"); }

# make_store ARGS...: a sample store folder, quietly.
make_store() {
    "$sample_store" "$store" "$@" >"$work/sample-store.log" || fail "sample store: $(cat "$work/sample-store.log")"
}

# start_server: KorvelServer in the store folder; sets server_pid and server_win,
# and moves the window to the top left corner so that the tray clients' alert
# windows (centred) never cover its grid rows, tabs and set-up controls.
start_server() {
    (cd "$store" && exec "${run_as[@]}" "$server") >"$work/server.log" 2>&1 &
    server_pid=$!
    pids+=("$server_pid")
    waitfor 20 server_window "$server_pid" || fail "the server window did not show"
    server_win=$(server_window "$server_pid")
    xdotool windowmove --sync "$server_win" 0 0 2>/dev/null || xdotool windowmove "$server_win" 0 0
}

# start_client POS: a tray client; its pid in client_pid[POS].
declare -A client_pid
start_client() {
    (cd "$store" && exec "${run_as[@]}" "$korvel" "$1") >"$work/client$1.log" 2>&1 &
    client_pid[$1]=$!
    pids+=("$!")
}

alive() { kill -0 "$1" 2>/dev/null; }

# two_icons: the icons of two clients sit in the tray host's panel.
two_icons() {
    local panel
    panel=$(tray_panel) || return 1
    [ "$(xwininfo -tree -id "$panel" | grep -c '("Korvel" "Korvel")')" -ge 2 ]
}

# The alert window of POS n, when it shows.
alert_window() { window_named '^frmKorvel$' "${client_pid[$1]}"; }
no_alert_window() { ! alert_window "$1"; }

# Error boxes: dialogs captioned with the program's title.
boxes_of() { # PID TITLE
    local w
    for w in $(xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null); do
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG && echo "$w"
    done
}
server_box() { boxes_of "$server_pid" "Korvel Server" | grep .; }
client_box() { boxes_of "${client_pid[$1]}" "Korvel POS Client" | grep .; }
# close_boxes PID TITLE: OK on every box, newest first, until none is left.
close_boxes() {
    local _ w
    for _ in $(seq 60); do
        w=$(boxes_of "$1" "$2" | tail -n1)
        [ -z "$w" ] && return 0
        xdotool windowfocus --sync "$w" 2>/dev/null || true
        xdotool key --clearmodifiers Return
        waitfor 10 window_gone "$w" || true
    done
    return 1
}

# The alert file of POS n: who it is ("none" when absent; inode and change
# time, as a new file may get the inode of the one just deleted), its exact content.
alert_inode() { stat -c '%i %z' "$store/KVAlert$1.alt" 2>/dev/null || echo none; }
inode_changed() { [ "$(alert_inode "$1")" != "$2" ]; }
# A filled default template for drawer DRAW, whole, with its CR LF.
alert_text_ok() { # POS DRAW
    LC_ALL=C grep -qaxE "[A-Z][A-Z ]*, it's time to drop some CASH from Tray #$2"$'\r' "$store/KVAlert$1.alt" &&
        [ "$(wc -l <"$store/KVAlert$1.alt")" = 1 ]
}

# snooze POS: presses the alert window's SNOOZE button with the mouse.
snooze() {
    local w
    w=$(alert_window "$1") || fail "no alert window to snooze on POS $1"
    xdotool windowraise "$w"
    snooze_click "$w"
}

# Server window, with the window at 0,0: the grid's row r (0 based), the tabs,
# the set-up page's numeric edits.
server_focus() { xdotool windowfocus --sync "$server_win" 2>/dev/null || xdotool windowfocus "$server_win"; }
status_tab() { server_focus; xdotool mousemove 50 13 click 1; }
setup_tab() { server_focus; xdotool mousemove 138 13 click 1; }
menu_open() { # the popup menu: a further, override-redirect window of the server
    local w
    for w in $(xdotool search --onlyvisible --pid "$server_pid" 2>/dev/null); do
        [ "$w" = "$server_win" ] && continue
        xwininfo -id "$w" | grep -q 'Override Redirect State: yes' && return 0
    done
    return 1
}
cash_dialog() { window_named '^Cash Declaration$' "$server_pid"; }

# row_menu ROW ITEM: right-click the status grid's row, pick the menu's ITEM-th
# entry with the keyboard (1 Record Money Drop, 2 Adjust Declared Amount, 3 Force Alert).
row_menu() {
    status_tab
    xdotool mousemove 100 $((65 + 20 * $1)) click 3
    waitfor 5 menu_open || fail "the status grid's popup menu did not open"
    local keys=()
    for _ in $(seq "$2"); do keys+=(Down); done
    xdotool key "${keys[@]}" Return
    waitfor 5 menu_closed || fail "the popup menu did not close"
}
menu_closed() { ! menu_open; }

# money_drop ROW AMOUNT: Record Money Drop through the menu and the cash dialog.
money_drop() {
    row_menu "$1" 1
    waitfor 5 cash_dialog || fail "no cash dialog"
    local d
    d=$(cash_dialog)
    shot "cash_dialog"
    xdotool windowfocus --sync "$d" 2>/dev/null || true
    xdotool type --delay 30 "$2"
    xdotool key Return
    waitfor 5 window_gone "$d" || fail "the cash dialog did not close on Enter"
}

# set_field Y VALUE: on the set-up page (setup_tab), select the numeric edit at
# height Y, type VALUE and leave it with Tab, as a user would.
edit_y_server=46
edit_y_pos=71
edit_y_red=96
set_field() {
    server_focus
    xdotool mousemove 373 "$1" click 1
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 "$2"
    xdotool key Tab
}
setting_is() { st show-settings | grep -q "$1"; }
