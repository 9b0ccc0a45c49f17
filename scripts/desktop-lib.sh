# Helpers for the tests that drive the real programs on a private display
# (scripts/with-desktop.sh); sourced, never run. Defines functions only.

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

# geometry WINDOW: its x y width height on the screen.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
        /^ *Width:/{w=$NF} /^ *Height:/{h=$NF} END{print x, y, w, h}'
}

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
