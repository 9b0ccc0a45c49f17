#!/usr/bin/env bash
# One alert's whole road, with the real programs as a store runs them: the
# server and the tray clients of POS 1 and POS 2 on one sample store folder
# while the back-office tables change under them.
#   road_test.sh KORVELSERVER KORVEL STORE_TOOL SAMPLE_STORE ARTIFACT_FOLDER
# Runs on the display that scripts/with-desktop.sh provides.
set -euo pipefail
server=$1 korvel=$2 store_tool=$3 sample_store=$4 artifacts=$5
source "$(dirname "$0")/lib.sh"

# POS 1 holds 742.35 against 800, POS 2 512.80 against 600; the others far under.
make_store --small --alert-value 100000
st alert-value 1 800
st alert-value 2 600
st settings server=2 pos=1

start_server
marker_only() { [ "$(st drops | awk '$2 == 0 && $3 == 0 {n++} END {print NR == 1 && n == 1}')" = 1 ]; }
waitfor 20 marker_only || fail "the server wrote no session marker: $(st drops)"
session=$(st drops | awk '{print $1}')
note "server up, session $session"

start_client 1
start_client 2
waitfor 15 two_icons || fail "the two tray icons did not show"
nothing_pending() { ! ls "$store"/KVAlert*.alt >/dev/null 2>&1 && no_alert_window 1 && no_alert_window 2; }
holds_for 3 nothing_pending || fail "an alert before any drawer was over"
shot "started"

# A new cash sale in POS 1's drawer: 842.35 against 800.
st sale 1 100.00 >"$work/sale.log"
waitfor 10 test -e "$store/KVAlert1.alt" || fail "no alert file for POS 1 after the sale"
alert_text_ok 1 1 || fail "alert file: $(od -c "$store/KVAlert1.alt" | head)"
waitfor 10 alert_window 1 || fail "POS 1 shows no alert"
# POS 2 polls on and shows nothing: its drawer is under its alert value.
holds_for 3 sh -c "! ls '$store/KVAlert2.alt'" || fail "an alert file for POS 2"
no_alert_window 2 || fail "POS 2 shows an alert"
step=$((step + 1))
best=$(reddest_shot "$artifacts/$(printf '%02d' $step)_pos1_alert.png")
awk "BEGIN{exit !($best > 0.005)}" || fail "no red message on the screen"
note "POS 1 alerted, POS 2 quiet"

# SNOOZE deletes the file and hides the window; the drawer is still over, so
# a later check writes the file again and the window comes back.
before=$(alert_inode 1)
snooze 1
waitfor 5 no_alert_window 1 || fail "SNOOZE did not hide the window"
waitfor 5 inode_changed 1 "$before" || fail "SNOOZE did not delete the alert file"
shot "snoozed"
waitfor 10 test -e "$store/KVAlert1.alt" || fail "the server did not write the alert again"
alert_text_ok 1 1 || fail "alert file written again: $(od -c "$store/KVAlert1.alt" | head)"
waitfor 10 alert_window 1 || fail "POS 1 did not show the alert again"
note "snoozed, alert written again"

# The money drop recorded on the server: 842.35 - 200 is under 800 for good.
money_drop 0 200
drop_recorded() { st drops | grep -qx "$session 1 1 200.000"; }
waitfor 5 drop_recorded || fail "money drop not stored: $(st drops)"
waitfor 5 test ! -e "$store/KVAlert1.alt" || fail "the money drop did not delete the alert file"
holds_for 5 test ! -e "$store/KVAlert1.alt" || fail "an alert after the money drop"
snooze 1
waitfor 10 no_alert_window 1 || fail "SNOOZE did not hide the window after the money drop"
holds_for 3 no_alert_window 1 || fail "POS 1 alerts after the money drop"
shot "money_drop_recorded"
note "money drop stops the alert"

# A POS fetch interval typed on the set-up page reaches the clients through
# "Korvel.db": with 10 s they no longer see a new alert within a second.
setup_tab
set_field $edit_y_pos 10
waitfor 5 setting_is "server=2 pos=10 red=95" || fail "the edit did not reach Korvel.db: $(st show-settings)"
shot "setup_page"
holds_for 3 setting_is "server=2 pos=10 red=95" || fail "a client undid the edit: $(st show-settings)"
row_menu 1 3  # Force Alert on POS 2
waitfor 5 test -e "$store/KVAlert2.alt" || fail "Force Alert wrote no file"
alert_text_ok 2 2 || fail "forced alert file: $(od -c "$store/KVAlert2.alt" | head)"
holds_for 2 no_alert_window 2 || fail "POS 2 still polls every second"
waitfor 30 alert_window 2 || fail "POS 2 did not poll again"
shot "pos2_forced_alert"
setup_tab
set_field $edit_y_pos 1
waitfor 5 setting_is "server=2 pos=1 red=95" || fail "the second edit did not reach Korvel.db"
holds_for 10 setting_is "server=2 pos=1 red=95" || fail "a client undid the edit: $(st show-settings)"
snooze 2
waitfor 5 no_alert_window 2 || fail "SNOOZE did not hide POS 2's window"
note "settings edits reach the clients"

# A new session: the money drops are emptied down to the new marker row.
st session $((session + 1))
new_marker() { [ "$(st drops)" = "$((session + 1)) 0 0 0.000" ]; }
waitfor 10 new_marker || fail "money drops after the new session: $(st drops)"
status_tab
holds_for 3 nothing_pending || fail "an alert in the new session"
shot "new_session"

for p in "$server_pid" "${client_pid[1]}" "${client_pid[2]}"; do alive "$p" || fail "process $p ended"; done
[ -z "$(boxes_of "$server_pid" "Korvel Server")" ] || fail "the server shows an error box"
[ -z "$(boxes_of "${client_pid[1]}" "Korvel POS Client")$(boxes_of "${client_pid[2]}" "Korvel POS Client")" ] ||
    fail "a client shows an error box"
[ "$(st show-settings | cut -d' ' -f1-3)" = "server=2 pos=1 red=95" ] || fail "settings: $(st show-settings)"
echo "PASS: alert, SNOOZE and rewrite, money drop, settings edit, new session; screenshots in $artifacts"
