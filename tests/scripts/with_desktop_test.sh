#!/usr/bin/env bash
# The virtual desktop script: a display from the high range that accepts
# connections before the command starts, with the tray host up; runs side by
# side; no reset when the last client leaves; the tray host started again
# once; Xvfb's log shown when it fails; the command's exit status passed on.
#   with_desktop_test.sh WITH_DESKTOP
set -euo pipefail
with_desktop=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# What the command finds when it starts.
probe='n=${DISPLAY#:}; [ "$n" -ge 100 ] && [ "$n" -le 899 ] || { echo "low display $DISPLAY"; exit 1; }
       xdpyinfo >/dev/null || { echo "display $DISPLAY refuses"; exit 1; }
       [ -z "${TRAY:-}" ] || xdotool search --name "^panel\$" >/dev/null || { echo "no tray host"; exit 1; }
       echo "$DISPLAY" >"$OUT"; sleep 1'

# Four at once, with and without the tray host: each its own display.
for i in 1 2 3 4; do
    if [ $((i % 2)) -eq 0 ]; then
        OUT=$work/d$i TRAY=1 bash "$with_desktop" bash -c "$probe" >"$work/log$i" 2>&1 &
    else
        OUT=$work/d$i TRAY= bash "$with_desktop" --no-tray bash -c "$probe" >"$work/log$i" 2>&1 &
    fi
done
for i in 1 2 3 4; do
    wait -n || fail "a run failed: $(cat "$work"/log*)"
done
[ "$(cat "$work"/d[1-4] | sort -u | wc -l)" -eq 4 ] || fail "displays shared: $(cat "$work"/d[1-4])"

# The display keeps what its last client left: it does not reset, which would
# leave a program that connects meanwhile without a display.
bash "$with_desktop" --no-tray bash -c \
    'xprop -root -f KORVEL_MARK 8s -set KORVEL_MARK kept && xprop -root KORVEL_MARK | grep -q kept' ||
    fail "the display reset when its last client left"

# The command's exit status is the script's.
status=0
bash "$with_desktop" --no-tray bash -c 'exit 3' || status=$?
[ "$status" -eq 3 ] || fail "exit status $status, not 3"

# Stand-ins on the PATH: a tray host that fails its first start, an Xvfb that cannot start.
mkdir "$work/bin" "$work/no-xvfb"
real_trayer=$(command -v trayer)
cat >"$work/bin/trayer" <<STUB
#!/usr/bin/env bash
if [ ! -e "$work/trayer-started" ]; then
    touch "$work/trayer-started"
    echo "trayer: cannot open display" >&2
    exit 1
fi
exec "$real_trayer" "\$@"
STUB
cat >"$work/no-xvfb/Xvfb" <<'STUB'
#!/usr/bin/env bash
echo "(EE) Fatal server error: no screens found" >&2
exit 1
STUB
chmod +x "$work/bin/trayer" "$work/no-xvfb/Xvfb"

OUT=$work/retried TRAY=1 PATH="$work/bin:$PATH" bash "$with_desktop" bash -c "$probe" >"$work/retry.log" 2>&1 ||
    fail "no second start of the tray host: $(cat "$work/retry.log")"
grep -q "cannot open display" "$work/retry.log" || fail "the failed start was not shown: $(cat "$work/retry.log")"

# Xvfb's own words when it fails.
status=0
PATH="$work/no-xvfb:$PATH" bash "$with_desktop" true >"$work/xvfb.out" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "a desktop without Xvfb was reported as started"
grep -q "no screens found" "$work/xvfb.out" || fail "Xvfb's log not shown: $(cat "$work/xvfb.out")"
echo "PASS"
