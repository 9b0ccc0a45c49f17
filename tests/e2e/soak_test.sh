#!/usr/bin/env bash
# One server and ten tray clients on one store folder, checking and polling
# every second, every drawer over its alert value: alerts are written and
# snoozed all along while a setting is edited on the server's set-up page
# every few seconds. Afterwards: no settings edit undone, no alert file ever
# seen half-written, none lost, no process ended, no error box.
#   soak_test.sh KORVELSERVER KORVEL STORE_TOOL SAMPLE_STORE ARTIFACT_FOLDER
# KORVEL_SOAK_SECONDS sets the length (default 60; by hand e.g. 600, with a
# ctest --timeout to match: up to three times the length on a busy machine).
#
# The edits go through the server's own save path as a user makes them: click
# the "Next Alert" red-bound edit, select all, type, Tab. On one desktop every
# alert window that pops up takes the keyboard focus, so the edits are typed
# between the SNOOZE rounds, when every alert window shows and none is about
# to pop up; an edit that still misses "Korvel.db" is typed again (a focus
# lost to another program's window is no exit of the edit, so a half-typed
# value is never saved). The edits step the red bound one up at a time through
# the range the set-up page allows (20..200 here; it clamps at 200), from 200
# back to 20: every value seen must follow the one before it in that cycle
# (the watcher may miss a few), so an older value after a newer one, an edit
# undone, is a step backwards. It starts near the top so that even a short
# run wraps round.
set -euo pipefail
server=$1 korvel=$2 store_tool=$3 sample_store=$4 artifacts=$5
source "$(dirname "$0")/lib.sh"
rm -f "$artifacts/summary.txt"  # an earlier run's

seconds=${KORVEL_SOAK_SECONDS:-60}
clients=10

# Ten POS, each with cash in its open drawer and an alert amount of 1.
make_store --stations $clients --payments 2000 --alert-value 1
red_low=20 red_high=200
red=195
st settings server=1 pos=1 red=$red
start_server
for pos in $(seq $clients); do start_client "$pos"; done
all_alerted() {
    local pos
    for pos in $(seq $clients); do test -e "$store/KVAlert$pos.alt" || return 1; done
}
waitfor 20 all_alerted || fail "not every POS was alerted: $(ls "$store")"
setup_tab
shot "started"
note "server and $clients clients up; soaking for $seconds s"

# It soaks for the given length and on until it has made as many rounds as
# asserted below (a busy machine is slower), within three times the length.
start=$SECONDS
deadline=$((start + seconds))
limit=$((start + 3 * seconds))
want_snoozes=$((seconds / 3))
want_edits=$((seconds / 6))

# The watcher: every alert file whole whenever it is seen, the settings as the
# file holds them, and each new alert file (a new inode) counted.
watch_store() {
    local -A seen=()
    local content f pos ino re=$'^[A-Z][A-Z ]*, it\'s time to drop some CASH from Tray #[0-9]+\r\n$'
    while [ ! -e "$work/soaked" ] && [ "$SECONDS" -lt "$limit" ]; do
        for pos in $(seq $clients); do
            f=$store/KVAlert$pos.alt
            ino=$(stat -c %i "$f" 2>/dev/null) || continue
            content=
            IFS= read -r -d '' content 2>/dev/null <"$f" || true
            [ -z "$content" ] && [ ! -e "$f" ] && continue  # deleted between stat and read
            if [[ ! $content =~ $re ]]; then
                printf 'POS %s: %q\n' "$pos" "$content" >>"$work/broken-alerts"
            fi
            if [ "${seen[$pos]:-}" != "$ino" ]; then
                seen[$pos]=$ino
                echo "$pos" >>"$work/alerts-written"
            fi
        done
        st show-settings 2>>"$work/settings-errors" | cut -d' ' -f1-3 >>"$work/settings-seen" || true
        sleep 0.1
    done
}
watch_store &
pids+=("$!")
watcher=$!

# The driver, in rounds: SNOOZE every alert that shows; once they are all back
# (a window that shows does not poll, so none is about to pop up and take the
# keyboard focus), one settings edit on the server.
all_windows_up() {
    local pos
    for pos in $(seq $clients); do alert_window "$pos" >/dev/null || return 1; done
}
cycle=$((red_high - red_low + 1))
next_red() { echo $((red_low + ($1 - red_low + 1) % cycle)); }
edits=0
wraps=0
retyped=0
snoozes=0
soaking() {
    [ "$SECONDS" -lt "$limit" ] &&
        { [ "$SECONDS" -lt "$deadline" ] || [ "$edits" -lt "$want_edits" ] || [ "$snoozes" -lt "$want_snoozes" ]; }
}
while soaking; do
    for pos in $(seq $clients); do
        if alert_window "$pos" >/dev/null; then
            snooze "$pos"
            snoozes=$((snoozes + 1))
        fi
    done
    waitfor 5 all_windows_up || true
    red=$(next_red "$red")
    [ "$red" -eq $red_low ] && wraps=$((wraps + 1))
    for attempt in 1 2 3; do
        set_field $edit_y_red "$red"
        waitfor 3 setting_is "red=$red " && break
        retyped=$((retyped + 1))
    done
    setting_is "red=$red " || fail "the edit to $red did not reach Korvel.db"
    edits=$((edits + 1))
done
touch "$work/soaked"
soaked=$((SECONDS - start))
wait "$watcher" || true
shot "soaked"
note "$soaked s: $edits edits ($retyped typed again, $wraps times from $red_high back to $red_low), $snoozes snoozes, $(wc -l <"$work/alerts-written") alert files written"

# Alerts written all along, and whole whenever seen.
[ ! -s "$work/broken-alerts" ] || fail "half-written alert files: $(head -5 "$work/broken-alerts")"
for pos in $(seq $clients); do
    n=$(grep -cx "$pos" "$work/alerts-written" || true)
    [ "$n" -ge 2 ] || fail "POS $pos: only $n alert files written"
done
[ "$snoozes" -ge "$want_snoozes" ] || fail "only $snoozes snoozes"
# Settings: the intervals never undone, the red bound only ever stepping on
# through its cycle (a jump of less than half the cycle; one back would be a
# jump of all but one), and every accepted edit seen.
[ "$edits" -ge "$want_edits" ] || fail "only $edits settings edits reached Korvel.db"
if grep -v '^server=1 pos=1 red=' "$work/settings-seen" >/dev/null; then
    fail "intervals undone: $(grep -v '^server=1 pos=1 red=' "$work/settings-seen" | head -3)"
fi
sed 's/.*red=//' "$work/settings-seen" |
    awk -v n=$cycle 'NR > 1 && $1 != last && (($1 - last) % n + n) % n >= n / 2 {
        print "red " last " undone to " $1; bad = 1 } {last = $1} END {exit bad}' ||
    fail "a settings edit was undone"
holds_for 3 setting_is "server=1 pos=1 red=$red " || fail "the last edit did not stay: $(st show-settings)"
# No alert lost: with snoozing over, every POS has its alert file and window.
waitfor 10 all_alerted || fail "alert files missing after the soak: $(ls "$store")"
for pos in $(seq $clients); do waitfor 10 alert_window "$pos" || fail "POS $pos shows no alert"; done
shot "all_alerts_pending"
for p in "$server_pid" "${client_pid[@]}"; do alive "$p" || fail "process $p ended"; done
[ -z "$(boxes_of "$server_pid" "Korvel Server")" ] || fail "the server shows an error box"
for pos in $(seq $clients); do
    [ -z "$(boxes_of "${client_pid[$pos]}" "Korvel POS Client")" ] || fail "POS $pos shows an error box"
done
[ ! -s "$work/settings-errors" ] || fail "Korvel.db unreadable at times: $(head -3 "$work/settings-errors")"
# The figures in one line, also kept beside the screenshots (scripts/test.sh shows it).
summary="soak passed: $soaked s (asked $seconds s), $clients clients, $snoozes snoozes,"
summary+=" $(wc -l <"$work/alerts-written") alert files written, $edits settings edits (typed again: $retyped,"
summary+=" red bound from $red_high back to $red_low: $wraps)"
echo "$summary" | tee "$artifacts/summary.txt"
