#!/usr/bin/env bash
# Both programs' windows on the display that scripts/with-desktop.sh provides:
# each carries the program icon, in its four sizes, and its window class is
# the StartupWMClass of the program's desktop entry, also when the program file
# is started under another name.
#   korvel_window_class_test.sh KORVEL KORVEL_SERVER SAMPLE_STORE SET_POLL_INTERVAL DESKTOP_SOURCE_FOLDER
set -euo pipefail
source "$(dirname "$0")/../../scripts/desktop-lib.sh"
korvel=$1
server=$2
sample_store=$3
set_poll=$4
entries=$5

desktop_test_begin

# entry_class ENTRY: the StartupWMClass the entry names.
entry_class() { sed -n 's/^StartupWMClass=//p' "$entries/$1"; }
# window_class WINDOW: the class part of its WM_CLASS, as xprop shows it.
window_class() { xprop -id "$1" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = ".*", "\(.*\)"$/\1/p'; }
# icon WINDOW: its _NET_WM_ICON, every size, as numbers.
icon() { xprop -id "$1" -notype -f _NET_WM_ICON 32c _NET_WM_ICON; }
icon_sizes() { xprop -id "$1" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr -dc '0-9x\n' | sort -n | tr '\n' ' '; }

"$sample_store" "$work/store" --small >/dev/null
cd "$work/store"
"$set_poll" 1

# The tray client, started under another file name, with an alert to show.
ln -s "$korvel" "$work/pos-alerts"
printf 'Drop cash\r\n' >KVAlert4.alt
"$work/pos-alerts" 4 >"$work/korvel.log" 2>&1 &
started $!
# The server writes its own alerts for POS 1, 2 and 5; POS 4 has none, and its
# file is deleted at the server's start: the client is started first.
waitfor 20 alert_window || fail "no alert window"
win=$(alert_window)
class=$(entry_class korvel-pos-autostart.desktop.in)
[ -n "$class" ] || fail "the POS entry names no StartupWMClass"
[ "$(window_class "$win")" = "$class" ] || fail "the alert window's class is $(window_class "$win"), not $class"
[ "$(icon_sizes "$win")" = "16x16 24x24 32x32 48x48 " ] || fail "the alert window's icon: $(icon_sizes "$win")"
client_icon=$(icon "$win")

"$server" >"$work/server.log" 2>&1 &
started $!
waitfor 20 server_window || fail "no server window"
sw=$(server_window)
for entry in korvel-server.desktop.in korvel-server-autostart.desktop.in; do
    class=$(entry_class $entry)
    [ -n "$class" ] || fail "$entry names no StartupWMClass"
    [ "$(window_class "$sw")" = "$class" ] || fail "the server window's class is $(window_class "$sw"), not $class"
done
[ "$(icon "$sw")" = "$client_icon" ] || fail "the server window does not carry the program icon"
echo "PASS: both windows carry the program icon and the class their desktop entry names"
