#!/usr/bin/env bash
# Runs a command on a private X display with a tray host, then cleans up:
#   scripts/with-desktop.sh [--no-tray] COMMAND [ARGS...]
# The display is one of :100 to :899 (the low numbers are left to the
# machine's own displays), tried from a random one on, so that several runs
# can go on at once. Nothing starts before the display accepts a connection;
# the command starts once the tray host shows (it is started again once if
# it does not). The command sees DISPLAY and QT_QPA_PLATFORM=xcb; its exit
# status is the script's. When anything fails, Xvfb's log is printed.
set -euo pipefail

tray=1
if [ "${1:-}" = "--no-tray" ]; then
    tray=
    shift
fi

work=$(mktemp -d)
xvfb_pid=
trayer_pid=
cleanup() {
    if [ -n "$trayer_pid" ]; then kill "$trayer_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Every wait is bounded, generous for a machine with every core busy.
wait_until() { # SECONDS PID COMMAND...: until COMMAND succeeds, or PID ends
    local tries=$(($1 * 10)) pid=$2 _
    shift 2
    for _ in $(seq "$tries"); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    "$@" >/dev/null 2>&1
}
xvfb_log() {
    if [ -s "$work/xvfb.log" ]; then
        echo "with-desktop: Xvfb's log (display ${DISPLAY:-none}):" >&2
        cat "$work/xvfb.log" >&2
    fi
}
give_up() {
    echo "with-desktop: $*" >&2
    xvfb_log
    exit 1
}

# A display another program holds makes Xvfb end at once: the next is tried.
# -noreset: by default the server resets whenever its last client leaves (as
# xdpyinfo does here), and under load a program that connects during the
# reset finds no display.
display=
first=$((100 + RANDOM % 800))
for i in $(seq 0 19); do
    n=$((100 + (first - 100 + i) % 800))
    if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then continue; fi
    : >"$work/display"
    Xvfb ":$n" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    if wait_until 30 "$xvfb_pid" test -s "$work/display" && kill -0 "$xvfb_pid" 2>/dev/null; then
        display=$n
        break
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
done
[ -n "$display" ] || give_up "Xvfb did not start on any display tried"
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb
# Reported is not yet reachable under load: wait for a client to get through.
wait_until 30 "$xvfb_pid" xdpyinfo || give_up "display $DISPLAY accepts no connection"
# Without a session bus Qt embeds its tray icons in the X tray that trayer hosts.
unset DBUS_SESSION_BUS_ADDRESS

panel_shows() { xdotool search --name '^panel$'; }
if [ -n "$tray" ]; then
    for attempt in 1 2; do
        trayer --edge bottom --align right --widthtype request --height 32 --transparent false \
            --expand true --SetDockType true >"$work/trayer.log" 2>&1 &
        trayer_pid=$!
        if wait_until 30 "$trayer_pid" panel_shows && kill -0 "$trayer_pid" 2>/dev/null; then break; fi
        echo "with-desktop: the tray host did not start (attempt $attempt):" >&2
        cat "$work/trayer.log" >&2
        kill "$trayer_pid" 2>/dev/null || true
        wait "$trayer_pid" 2>/dev/null || true
        trayer_pid=
        [ "$attempt" -eq 1 ] || give_up "no tray host"
    done
fi

status=0
"$@" || status=$?
if [ "$status" -ne 0 ]; then
    kill -0 "$xvfb_pid" 2>/dev/null || echo "with-desktop: Xvfb ended while the command ran" >&2
    xvfb_log
fi
exit "$status"
