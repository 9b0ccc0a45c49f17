#!/usr/bin/env bash
# The real server program at QT_SCALE_FACTOR=2 on the 1024x768 display that
# scripts/with-desktop.sh provides, under the window manager openbox: twice its
# designed width does not fit, so the window, frame and all, must open fitted
# to the screen and stay there.
#   small_screen_desktop_test.sh KORVELSERVER KORVEL-SAMPLE-STORE
set -euo pipefail
source "$(dirname "$0")/../../scripts/desktop-lib.sh"
server=$1
sample_store=$2

work=$(mktemp -d)
pid=
wm_pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    cat "$work/server.log" >&2 || true
    exit 1
}

openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
waitfor 20 wm_running || fail "openbox did not start: $(cat "$work/openbox.log")"

"$sample_store" "$work/store" --small >"$work/store.log" || fail "sample store: $(cat "$work/store.log")"
cd "$work/store"
QT_SCALE_FACTOR=2 "$server" >"$work/server.log" 2>&1 &
pid=$!

main_window() { xdotool search --onlyvisible --pid "$pid" --name '^Korvel Server$' | head -n1 | grep .; }
waitfor 20 main_window || fail "the window did not show"
win=$(main_window)
read -r screen_w screen_h < <(xwininfo -root | awk '/^ *Width:/{w=$NF} /^ *Height:/{h=$NF} END{print w, h}')

# The frame: the window's own area and what openbox puts around it.
frame() {
    local x y w h l r t b
    read -r x y w h < <(geometry "$win")
    read -r l r t b < <(xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    echo $((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))
}
on_screen() {
    local x y w h
    read -r x y w h < <(frame)
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$screen_w" ] && [ $((y + h)) -le "$screen_h" ]
}
has_frame() { xprop -id "$win" _NET_FRAME_EXTENTS | grep -q '='; }
waitfor 10 has_frame || fail "openbox put no frame around the window"
waitfor 10 on_screen || fail "the window is not fully on the ${screen_w}x${screen_h} screen: frame $(frame)"
holds_for 2 on_screen || fail "the window left the screen: frame $(frame)"
read -r _ _ w _ < <(frame)
# Fitted, not merely moved: as wide as the screen lets it be.
[ "$w" -ge $((screen_w - 8)) ] || fail "frame $(frame) is narrower than it needs to be"
kill -0 "$pid" || fail "the server ended"
echo "frame $(frame) on ${screen_w}x${screen_h}"
