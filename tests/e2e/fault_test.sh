#!/usr/bin/env bash
# Faults while the server and the tray clients of POS 1 and POS 2 run on one
# store folder: each program shows its error box (or, where Korvel passes
# a fault over silently, behaves as it says), goes on, and recovers once the
# fault is gone, with no settings, alert amounts or money drops lost.
#   fault_test.sh KORVELSERVER KORVEL STORE_TOOL SAMPLE_STORE ARTIFACT_FOLDER
#
# The programs run as the unprivileged user "nobody" (setpriv), as on a store
# PC, so that file permissions bite (root writes anyway). The store folder
# belongs to root with mode 1777, like a shared folder with the sticky bit:
# the programs may create files there and delete their own, not others'.
#   - "Korvel.db" damaged: overwritten with bytes that are no settings file;
#     the fault ends when a good copy is put back, and again when a settings
#     edit on the server saves over it. (Removed instead, the clients would
#     write the default settings: a failed load forgets the settings they held.)
#   - read-only data folder: mode 1555; ends with 1777 again.
#   - a FIFO, then a link, planted as an alert file: no alert, no error box;
#   - an alert file that cannot be deleted: owned by root in that folder;
#     ends when it is given back to "nobody".
#   - a back-office table locked: another process holds an exclusive flock on
#     the sales table; ends when it lets go.
#   - a back-office table missing: EMPLOYEE.DBF moved away; ends when it is back.
set -euo pipefail
server=$1 korvel=$2 store_tool=$3 sample_store=$4 artifacts=$5
if [ "$(id -u)" -ne 0 ] || ! setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
    echo "SKIP: needs root and setpriv to run the programs as another user"
    exit 77
fi
source "$(dirname "$0")/lib.sh"

nobody=65534
mkdir -p "$work/home"
chown "$nobody:$nobody" "$work/home"
run_as=(setpriv --reuid=$nobody --regid=$nobody --clear-groups env HOME="$work/home")
# The build may lie where nobody cannot reach it (under root's home, or a
# private temporary folder), so nobody runs copies in the work folder; the
# programs need only system libraries and no files beside them.
mkdir -p "$work/bin"
cp "$server" "$korvel" "$work/bin/"
chmod 755 "$work/bin" "$work/bin"/*
server=$work/bin/$(basename "$server")
korvel=$work/bin/$(basename "$korvel")
if ! "${run_as[@]}" test -x "$server" -a -x "$korvel" -a -w "$work/home"; then
    echo "SKIP: user nobody cannot reach the work folder $work (is TMPDIR=${TMPDIR:-/tmp} private?)"
    exit 77
fi

make_store --small --alert-value 100000
session=$(grep -o 'session [0-9]*' "$work/sample-store.log" | head -n1 | cut -d' ' -f2)
st alert-value 1 800  # 742.35 collected, less the drop of 50 below
st alert-value 2 600  # 512.80 collected
st add-drop "$session" 0 0 0
st add-drop "$session" 1 1 50
st settings server=1 pos=1 red=90
chown -R "$nobody:$nobody" "$store"
chown root:root "$store"
chmod 1777 "$store"

start_server
start_client 1
start_client 2
waitfor 15 two_icons || fail "the two tray icons did not show"
nothing_pending() { ! ls "$store"/KVAlert*.alt >/dev/null 2>&1 && no_alert_window 1 && no_alert_window 2; }
holds_for 3 nothing_pending || fail "an alert before any fault"
settings_before=$(st show-settings)
alerts_before=$(st alert-values)
drops_before=$(st drops)
[ "$drops_before" = "$session 0 0 0.000
$session 1 1 50.000" ] || fail "the server did not keep the session's money drops: $drops_before"
all_alive() { alive "$server_pid" && alive "${client_pid[1]}" && alive "${client_pid[2]}"; }
no_boxes() { ! server_box && ! client_box 1 && ! client_box 2; }
shot "started"
note "running as nobody, session $session"

# --- "Korvel.db" damaged: each client's next poll shows the load error.
cp -p "$store/Korvel.db" "$work/Korvel.db.good"
printf 'ACS0 this is no settings file\r\n' >"$store/Korvel.db"
waitfor 10 client_box 1 || fail "POS 1 shows no error for a damaged Korvel.db"
waitfor 10 client_box 2 || fail "POS 2 shows no error for a damaged Korvel.db"
shot "damaged_settings_error"
holds_for 2 all_alive || fail "a program ended on a damaged Korvel.db"
cp -p "$work/Korvel.db.good" "$store/Korvel.db"
close_boxes "${client_pid[1]}" "Korvel POS Client" || fail "POS 1's error box did not close"
close_boxes "${client_pid[2]}" "Korvel POS Client" || fail "POS 2's error box did not close"
holds_for 3 no_boxes || fail "an error box after the good file was back"
[ "$(st show-settings)" = "$settings_before" ] || fail "settings lost: $(st show-settings)"
# Damaged again, and this time repaired by the server: leaving a settings edit
# saves the server's own settings over the file.
printf 'ACS0 this is no settings file\r\n' >"$store/Korvel.db"
waitfor 10 client_box 1 || fail "POS 1 shows no error for the damaged Korvel.db"
waitfor 10 client_box 2 || fail "POS 2 shows no error for the damaged Korvel.db"
setup_tab
set_field $edit_y_red 90
waitfor 5 setting_is "server=1 pos=1 red=90 " || fail "the server did not write its settings over the damaged file"
shot "damaged_settings_saved_by_server"
close_boxes "${client_pid[1]}" "Korvel POS Client" || fail "POS 1's error box did not close"
close_boxes "${client_pid[2]}" "Korvel POS Client" || fail "POS 2's error box did not close"
status_tab
holds_for 3 no_boxes || fail "an error box after the server saved its settings"
[ "$(st show-settings)" = "$settings_before" ] || fail "settings lost: $(st show-settings)"
note "damaged Korvel.db: error shown, recovered from a good copy and by the server's save"

# --- "Korvel.db" of another user: root's, mode 666. In the sticky folder the
# programs may write it but not replace it, so each client's poll saves it in
# place, and it keeps its owner and mode.
chown root:root "$store/Korvel.db"
chmod 666 "$store/Korvel.db"
holds_for 3 no_boxes || fail "an error box for a Korvel.db of another user"
[ "$(stat -c %U:%a "$store/Korvel.db")" = "root:666" ] || fail "Korvel.db is now $(stat -c %U:%a "$store/Korvel.db")"
[ "$(st show-settings)" = "$settings_before" ] || fail "settings lost: $(st show-settings)"
chown "$nobody:$nobody" "$store/Korvel.db"
# --- A FIFO planted as POS 2's alert file: no alert, no hang, never deleted.
mkfifo "$store/KVAlert2.alt"
holds_for 3 no_alert_window 2 || fail "POS 2 alerts for a FIFO"
[ -p "$store/KVAlert2.alt" ] || fail "the FIFO was removed"
holds_for 1 no_boxes || fail "an error box for a FIFO as alert file"
rm "$store/KVAlert2.alt"
# --- A link planted as POS 2's alert file: no alert and no error box either
# (it would otherwise keep the POS from SNOOZE for good); its target stays.
ln -s Korvel.db "$store/KVAlert2.alt"
holds_for 3 no_alert_window 2 || fail "POS 2 alerts for a link"
holds_for 1 no_boxes || fail "an error box for a link as alert file"
[ "$(st show-settings)" = "$settings_before" ] || fail "settings changed through the link: $(st show-settings)"
rm "$store/KVAlert2.alt"
note "Korvel.db of another user saved in place; a FIFO or a link as alert file is no alert"

# --- Read-only data folder: POS 1 comes over its alert value, and the server
# cannot write its alert file.
chmod 1555 "$store"
st alert-value 1 500
waitfor 10 server_box || fail "the server shows no error in a read-only folder"
shot "read_only_folder_error"
holds_for 2 all_alive || fail "a program ended in a read-only folder"
no_alert_window 1 || fail "POS 1 alerts although no alert file could be written"
chmod 1777 "$store"
close_boxes "$server_pid" "Korvel Server" || fail "the server's error boxes did not close"
waitfor 10 test -e "$store/KVAlert1.alt" || fail "the server wrote no alert once the folder was writable"
alert_text_ok 1 1 || fail "alert file: $(od -c "$store/KVAlert1.alt" | head)"
waitfor 10 alert_window 1 || fail "POS 1 shows no alert after the folder became writable"
note "read-only folder: error shown, recovered"

# --- An alert file that cannot be deleted: SNOOZE passes over the refused
# delete without a message, so the alert comes back at the next poll.
chown root:root "$store/KVAlert1.alt"
before=$(alert_inode 1)
snooze 1
waitfor 5 no_alert_window 1 || fail "SNOOZE did not hide the window"
waitfor 10 alert_window 1 || fail "the undeletable alert did not show again"
[ "$(alert_inode 1)" = "$before" ] || fail "the alert file changed although it could not be deleted"
shot "undeletable_alert_again"
no_boxes || fail "an error box for a delete that Korvel passes over"
chown "$nobody:$nobody" "$store/KVAlert1.alt"
st alert-value 1 800
snooze 1
waitfor 5 test ! -e "$store/KVAlert1.alt" || fail "SNOOZE did not delete the alert file once it could"
holds_for 3 no_alert_window 1 || fail "the alert came back after the drawer went under"
note "undeletable alert file: shown again, deleted once possible"

# --- A back-office table locked, then one missing: the check fails with an
# error box; once the table is back, the next check alerts POS 2, whose alert
# amount was lowered meanwhile.
table_fault() { # NAME START END
    local name=$1
    eval "$2"
    st alert-value 2 100
    waitfor 10 server_box || fail "the server shows no error for the $name table"
    shot "${name}_table_error"
    holds_for 2 all_alive || fail "a program ended on the $name table"
    [ ! -e "$store/KVAlert2.alt" ] || fail "an alert although the check failed"
    eval "$3"
    close_boxes "$server_pid" "Korvel Server" || fail "the server's error boxes did not close"
    waitfor 10 test -e "$store/KVAlert2.alt" || fail "no check after the $name table came back"
    waitfor 10 alert_window 2 || fail "POS 2 shows no alert after the $name table came back"
    st alert-value 2 600
    snooze 2
    waitfor 5 test ! -e "$store/KVAlert2.alt" || fail "SNOOZE did not delete POS 2's alert file"
    holds_for 3 no_boxes || fail "an error box after the $name table came back"
    note "$name table: error shown, recovered"
}
sales=$(cd "$store" && ls SLS*.DBF | head -n1)
# The locker says when it holds the lock, and holds it until told to let go.
lock_sales='flock -x "$store/$sales" sh -c "touch \"\$1\"; for i in \$(seq 3000); do [ -e \"\$0\" ] && exit 0; sleep 0.1; done" "$work/unlock" "$work/locked" &
            locker=$!; pids+=("$locker")
            waitfor 30 test -e "$work/locked" || fail "the sales table could not be locked"'
unlock_sales='touch "$work/unlock"; wait "$locker"'
table_fault locked "$lock_sales" "$unlock_sales"
table_fault missing 'mv "$store/EMPLOYEE.DBF" "$work/EMPLOYEE.DBF"' 'mv "$work/EMPLOYEE.DBF" "$store/EMPLOYEE.DBF"'

# Nothing lost, nobody ended.
all_alive || fail "a program ended"
[ "$(st show-settings)" = "$settings_before" ] || fail "settings lost: $(st show-settings)"
[ "$(st alert-values)" = "$alerts_before" ] || fail "alert amounts changed"
[ "$(st drops)" = "$drops_before" ] || fail "money drops lost: $(st drops)"
shot "recovered"
echo "PASS: damaged settings, settings of another user, FIFO and link as alert file, read-only folder, undeletable alert, locked and missing tables; screenshots in $artifacts"
