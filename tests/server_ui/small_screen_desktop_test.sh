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
desktop_test_begin
start_openbox

"$sample_store" "$work/store" --small >"$work/store.log" || fail "sample store"
cd "$work/store"
QT_SCALE_FACTOR=2 "$server" >"$work/server.log" 2>&1 &
pid=$!
started "$pid"

waitfor 20 server_window "$pid" || fail "the window did not show"
win=$(server_window "$pid")
read -r screen_w screen_h < <(screen_size)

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
has_frame() { outputs '=' xprop -id "$win" _NET_FRAME_EXTENTS; }
waitfor 10 has_frame || fail "openbox put no frame around the window"
waitfor 10 on_screen || fail "the window is not fully on the ${screen_w}x${screen_h} screen: frame $(frame)"
holds_for 2 on_screen || fail "the window left the screen: frame $(frame)"
read -r _ _ w _ < <(frame)
# Fitted, not merely moved: as wide as the screen lets it be.
[ "$w" -ge $((screen_w - 8)) ] || fail "frame $(frame) is narrower than it needs to be"
kill -0 "$pid" || fail "the server ended"
echo "frame $(frame) on ${screen_w}x${screen_h}"
