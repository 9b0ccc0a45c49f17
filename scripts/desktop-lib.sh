# shellcheck shell=bash
# Helpers for the tests that drive the real programs on a private display
# (scripts/with-desktop.sh); sourced, never run. Defines functions only.

# --- Waiting ---------------------------------------------------------------

# waitfor SECONDS COMMAND...: until the command succeeds, polled every 0.1 s.
waitfor() {
    local tries=$(($1 * 10))
    shift
    local _
    for _ in $(seq "$tries"); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    return 1
}

# holds_for SECONDS COMMAND...: the command succeeds all that time (checked every 0.1 s).
holds_for() {
    local tries=$(($1 * 10))
    shift
    local _
    for _ in $(seq "$tries"); do
        "$@" >/dev/null 2>&1 || return 1
        sleep 0.1
    done
    return 0
}

# outputs PATTERN COMMAND...: the command succeeds and prints PATTERN (no pipe
# for grep -q to cut short, which pipefail would count as a failure).
outputs() {
    local out
    out=$("${@:2}" 2>/dev/null) || return 1
    grep -q -- "$1" <<<"$out"
}

# --- A test's folder and processes -------------------------------------------

# desktop_test_begin: a new temporary folder in $work, and an exit that ends
# every process named to `started` and removes the folder. A failure shows the
# windows and every log in $work (and leaves a screenshot in $artifacts, when
# set: the folder is made here).
desktop_test_begin() {
    if [ -n "${artifacts:-}" ]; then mkdir -p "$artifacts"; fi
    work=$(mktemp -d)
    started_pids=()
    desktop_test_shell=$$
    trap desktop_test_end EXIT
}
desktop_test_end() {
    # A process started in the background and ended before it ran its program
    # is still a copy of this shell, with this exit, and its variables (even
    # BASHPID) may still be this shell's: only the system knows who it is.
    local me p
    read -r me _ </proc/self/stat
    [ "$me" = "$desktop_test_shell" ] || return 0
    for p in ${started_pids[@]+"${started_pids[@]}"}; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}

# started PID...: processes to end at the exit.
started() { started_pids+=("$@"); }
# forget PID: one that was waited for, whose number another process may get.
forget() {
    local p kept=()
    for p in ${started_pids[@]+"${started_pids[@]}"}; do [ "$p" = "$1" ] || kept+=("$p"); done
    started_pids=(${kept[@]+"${kept[@]}"})
}

# stop PID: ends the process, if it still runs, and waits for it.
stop() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    forget "$1"
}

# ended PID: the process has ended.
ended() { ! kill -0 "$1" 2>/dev/null; }

# reap PID: waits for the process, which has ended, and sets $status to its exit status.
reap() {
    status=0
    wait "$1" || status=$?
    forget "$1"
}

fail() {
    echo "FAIL: $*" >&2
    if [ -n "${artifacts:-}" ]; then import -window root "$artifacts/failure.png" 2>/dev/null || true; fi
    xwininfo -root -tree >&2 || true
    local f
    for f in "$work"/*.log; do
        if [ -s "$f" ]; then
            echo "--- $f" >&2
            cat "$f" >&2
        fi
    done
    exit 1
}

# start_openbox: the window manager openbox, once it manages the display.
start_openbox() {
    openbox >"$work/openbox.log" 2>&1 &
    started $!
    wm_running() { outputs 'window id' xprop -root _NET_SUPPORTING_WM_CHECK; }
    waitfor 20 wm_running || fail "openbox did not start"
}

# pos_folder: into $work, which holds an empty CONFIG.DBF: a store's folder,
# as far as the tray client looks.
pos_folder() {
    cd "$work"
    : >CONFIG.DBF
}

# start_korvel ARG...: the tray client $korvel in the current folder, its
# output in $work/korvel.log; sets $pid.
start_korvel() {
    "$korvel" "$@" >"$work/korvel.log" 2>&1 &
    pid=$!
    started "$pid"
}

# --- Windows -------------------------------------------------------------------

# window_named PATTERN [PID]: the first visible window whose name matches (of
# that process, when given).
window_named() {
    if [ -n "${2:-}" ]; then
        xdotool search --all --onlyvisible --pid "$2" --name "$1" 2>/dev/null | head -n1 | grep .
    else
        xdotool search --all --onlyvisible --name "$1" 2>/dev/null | head -n1 | grep .
    fi
}

# The tray client's alert window and boxes, the server's windows.
alert_window() { window_named '^frmKorvel$' "${1:-}"; }
no_alert_window() { ! alert_window "${1:-}"; }
client_box() { window_named '^Korvel POS Client$' "${1:-}"; }
server_window() { window_named '^Korvel Server$' "${1:-}"; }

# await_alert SECONDS: the alert window shows within that time; sets $win and
# its geometry $x $y $w $h.
await_alert() {
    waitfor "$1" alert_window || fail "no alert window"
    win=$(alert_window)
    read -r x y w h < <(geometry "$win")
}

window_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }

# geometry WINDOW: its x y width height on the screen.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
        /^ *Width:/{w=$NF} /^ *Height:/{h=$NF} END{print x, y, w, h}'
}

# screen_size: the screen's width and height.
screen_size() { xwininfo -root | awk '/^ *Width:/{w=$NF} /^ *Height:/{h=$NF} END{print w, h}'; }

# top_window: the topmost of the screen's top-level windows.
top_window() { xwininfo -root -children | awk '$1 ~ /^0x/ {print $1; exit}'; }
is_on_top() { [ "$(top_window)" = "$(printf '0x%x' "$1")" ]; }

# click_centre WINDOW BUTTON: a click of that mouse button at the window's centre.
click_centre() {
    local x y w h
    read -r x y w h < <(geometry "$1")
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click "$2"
}

# snooze_click WINDOW: the alert window's SNOOZE, at its designed centre
# (310, 336 of 620 x 420), scaled with the window.
snooze_click() {
    local x y w h
    read -r x y w h < <(geometry "$1")
    xdotool mousemove $((x + w * 310 / 620)) $((y + h * 336 / 420)) click 1
}

# tray_panel: the tray host's panel; tray_icon: the tray client's icon in it.
tray_panel() { xdotool search --name '^panel$' 2>/dev/null | head -n1 | grep .; }
tray_icon() {
    local panel
    panel=$(tray_panel) || return 1
    xwininfo -tree -id "$panel" | awk '/\("Korvel" "Korvel"\)/{print $1; exit}' | grep .
}

# --- Screenshots -------------------------------------------------------------

# red_share PNG: the share of pure red pixels in a screenshot (a message shown in red).
red_share() { convert "$1" -fill black +opaque red -fill white -opaque red -format '%[fx:mean]' info:; }

# reddest_shot DEST [ENOUGH]: screenshots until one has more red than ENOUGH
# (default 0.005; a blinking message may be in its blank phase), for at most
# 10 s; keeps the reddest in DEST and prints its share.
reddest_shot() {
    local enough=${2:-0.005} best=-1 share tmp end=$((SECONDS + 10))
    tmp=$(mktemp --suffix=.png)
    chmod 644 "$tmp"
    while :; do
        if import -window root "$tmp" 2>/dev/null; then
            share=$(red_share "$tmp" 2>/dev/null || echo 0)
            if awk "BEGIN{exit !($share > $best)}"; then best=$share; cp "$tmp" "$1"; fi
        fi
        if awk "BEGIN{exit !($best > $enough)}" || [ "$SECONDS" -ge "$end" ]; then break; fi
        sleep 0.1
    done
    rm -f "$tmp"
    echo "$best"
}
