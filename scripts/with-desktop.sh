#!/usr/bin/env bash
# Runs a command on a private X display with a tray host, then cleans up:
#   scripts/with-desktop.sh [--no-tray] COMMAND [ARGS...]
# Xvfb picks a free display itself (-displayfd), so several runs can go on at
# once. The command sees DISPLAY and QT_QPA_PLATFORM=xcb; its exit status is
# the script's.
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

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
# Bounded waits, generous for a busy machine.
for _ in $(seq 300); do
    [ -s "$work/display" ] && break
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
    sleep 0.1
done
display=$(head -n1 "$work/display" 2>/dev/null || true)
if [ -z "$display" ]; then
    echo "with-desktop: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb
# Without a session bus Qt embeds its tray icons in the X tray that trayer hosts.
unset DBUS_SESSION_BUS_ADDRESS

if [ -n "$tray" ]; then
    trayer --edge bottom --align right --widthtype request --height 32 --transparent false \
        --expand true --SetDockType true >"$work/trayer.log" 2>&1 &
    trayer_pid=$!
    for _ in $(seq 300); do
        if xdotool search --name '^panel$' >/dev/null 2>&1; then break; fi
        if ! kill -0 "$trayer_pid" 2>/dev/null; then break; fi
        sleep 0.1
    done
    if ! xdotool search --name '^panel$' >/dev/null 2>&1; then
        echo "with-desktop: the tray host did not start" >&2
        cat "$work/trayer.log" >&2
        exit 1
    fi
fi

status=0
"$@" || status=$?
exit "$status"
