#!/usr/bin/env bash
# The store's data folder shared as the README sets it up: one group for the
# store's users, the folder group-writable with the setgid bit and not sticky.
# Two users of that group (umask 022) take turns with the real programs:
#   - user A starts the server on a store without its own tables or settings:
#     every file it makes there can be written by the group;
#   - the next day user B starts the server there: it works with A's tables
#     (no error box), writes the alerts and records a money drop; A's tray
#     client snoozes B's alert;
#   - A and B start a server at the same moment on a store without its own
#     tables, a few times: exactly one works, the other says so and ends, and
#     a money drop recorded on the one that works is on the disk.
#   shared_folder_test.sh KORVELSERVER KORVEL STORE_TOOL SAMPLE_STORE ARTIFACT_FOLDER
set -euo pipefail
server=$1 korvel=$2 store_tool=$3 sample_store=$4 artifacts=$5
group=64000 user_a=64001 user_b=64002
if [ "$(id -u)" -ne 0 ] || ! setpriv --reuid=$user_a --regid=$group --groups=$group true 2>/dev/null; then
    echo "SKIP: needs root and setpriv to run the programs as two users of one group"
    exit 77
fi
source "$(dirname "$0")/lib.sh"
umask 022

# The users run copies in the work folder (see fault_test.sh), each with a home of its own.
mkdir -p "$work/bin"
cp "$server" "$korvel" "$work/bin/"
chmod 755 "$work/bin" "$work/bin"/*
server=$work/bin/$(basename "$server")
korvel=$work/bin/$(basename "$korvel")
as_user() { # UID: sets run_as for the programs started next
    mkdir -p "$work/home$1"
    chown "$1:$group" "$work/home$1"
    run_as=(setpriv --reuid="$1" --regid=$group --groups=$group env HOME="$work/home$1")
}
as_user $user_a
if ! "${run_as[@]}" test -x "$server" -a -w "$work/home$user_a"; then
    echo "SKIP: the users cannot reach the work folder $work (is TMPDIR=${TMPDIR:-/tmp} private?)"
    exit 77
fi

# share_store: a new sample store without the server's own files, shared with the group.
share_store() {
    rm -rf "$store"
    make_store --small
    rm -f "$store"/KVPOSALRT.DBF "$store"/MONEYDROPS.DBF "$store"/Korvel.db
    chgrp -R $group "$store"
    chmod 2775 "$store"
}
# mode_owner FILE: "MODE UID GID"
mode_owner() { stat -c '%a %u %g' "$store/$1"; }

# --- User A's server makes the store's files.
share_store
start_server
waitfor 15 test -e "$store/KVAlert1.alt" || fail "user A's server wrote no alert"
holds_for 2 test -z "$(server_box || true)" || fail "user A's server shows an error"
for f in KVPOSALRT.DBF MONEYDROPS.DBF Korvel.db KVAlert1.alt; do
    [ "$(mode_owner "$f")" = "664 $user_a $group" ] || fail "$f is $(mode_owner "$f"), not writable by the group"
done
shot "user_a_server"
stop "$server_pid"
note "user A's server made its files group-writable"

# --- The next day: user B's server works with them.
st settings server=1 pos=1 red=90
as_user $user_b
start_server
waitfor 15 test -e "$store/KVAlert1.alt" || fail "user B's server wrote no alert"
holds_for 3 test -z "$(server_box || true)" || fail "user B's server shows an error with user A's files"
[ "$(mode_owner KVAlert1.alt)" = "664 $user_b $group" ] || fail "B's alert file is $(mode_owner KVAlert1.alt)"
shot "user_b_server"
as_user $user_a
start_client 1
waitfor 15 alert_window 1 || fail "user A's tray client shows no alert"
st alert-value 1 100000  # no new alert after SNOOZE
snooze 1
waitfor 5 test ! -e "$store/KVAlert1.alt" || fail "user A's SNOOZE did not delete user B's alert file"
holds_for 2 test -z "$(client_box 1 || true)" || fail "user A's tray client shows an error"
money_drop 0 250
waitfor 5 sh -c "(cd '$store' && '$store_tool' drops) | grep -q ' 1 1 250.000\$'" || fail "money drop not on disk: $(st drops)"
holds_for 2 test -z "$(server_box || true)" || fail "user B's server shows an error"
[ "$(mode_owner MONEYDROPS.DBF)" = "664 $user_a $group" ] || fail "MONEYDROPS.DBF is now $(mode_owner MONEYDROPS.DBF)"
stop "${client_pid[1]}"
stop "$server_pid"
note "user B's server worked with user A's files; A snoozed B's alert"

# --- Both users start a server at the same moment, released by one barrier.
for round in 1 2 3; do
    share_store
    st settings server=1 pos=1 red=90
    chgrp $group "$store/Korvel.db"
    chmod 664 "$store/Korvel.db"
    barrier=$work/go
    rm -f "$barrier"
    mkfifo -m 666 "$barrier"
    start_at_barrier() { # UID: a server that starts when the barrier opens; its pid in started
        as_user "$1"
        (cd "$store" && exec "${run_as[@]}" sh -c 'read -r _ <"$0"; exec "$1"' "$barrier" "$server") \
            >"$work/server$1.log" 2>&1 &
        started=$!
        pids+=("$started")
    }
    start_at_barrier $user_a
    pid_a=$started
    start_at_barrier $user_b
    pid_b=$started
    sleep 0.5 # both waiting on the barrier (a late one just starts later)
    : >"$barrier"
    # The refused one shows its message; once it is closed, it ends.
    refused_box() { boxes_of "$pid_a" "Korvel Server" | grep -q . && echo "$pid_a" ||
        { boxes_of "$pid_b" "Korvel Server" | grep -q . && echo "$pid_b"; }; }
    waitfor 20 refused_box || fail "round $round: no server was refused"
    refused=$(refused_box)
    [ "$refused" = "$pid_a" ] && server_pid=$pid_b || server_pid=$pid_a
    shot "round${round}_refused"
    close_boxes "$refused" "Korvel Server" || fail "round $round: the refused server's box did not close"
    waitfor 10 ended "$refused" || fail "round $round: the refused server did not end"
    alive "$server_pid" || fail "round $round: no server works"
    waitfor 10 server_window "$server_pid" || fail "round $round: the working server has no window"
    server_win=$(server_window "$server_pid")
    xdotool windowmove --sync "$server_win" 0 0 2>/dev/null || xdotool windowmove "$server_win" 0 0
    holds_for 1 test -z "$(server_box || true)" || fail "round $round: the working server shows an error"
    money_drop 0 $((100 + round))
    waitfor 5 sh -c "(cd '$store' && '$store_tool' drops) | grep -q ' 1 1 10$round.000\$'" ||
        fail "round $round: money drop not on disk: $(st drops)"
    stop "$server_pid"
    note "round $round: one server worked, its money drop is on disk"
done

echo "PASS: files shared with the group, a second user's server, servers started at once; screenshots in $artifacts"
