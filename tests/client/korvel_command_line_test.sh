#!/usr/bin/env bash
# --help, -h and --version on either program: the text on standard output and
# the end, with no display, touching no file of the working folder.
#   korvel_command_line_test.sh KORVEL KORVEL_SERVER VERSION
set -euo pipefail
korvel=$1
server=$2
version=$3

work=$(mktemp -d)
errors=$(mktemp)
trap 'rm -rf "$work" "$errors"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A store folder with an alert pending, which a starting server would delete.
cd "$work"
printf 'Drop cash\r\n' >KVAlert1.alt
: >CONFIG.DBF
before=$(ls -lA --time-style=full-iso)

# check PROGRAM OPTION PATTERN...: ends with 0 at once and prints every pattern.
check() {
    local program=$1 option=$2 out status=0
    shift 2
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$program" "$option" 2>"$errors") || status=$?
    [ "$status" -eq 0 ] || fail "$(basename "$program") $option ended with $status: $(cat "$errors")"
    [ ! -s "$errors" ] || fail "$(basename "$program") $option wrote to standard error: $(cat "$errors")"
    local p
    for p in "$@"; do
        grep -qF -- "$p" <<<"$out" || fail "$(basename "$program") $option does not say \"$p\": $out"
    done
    [ "$(ls -lA --time-style=full-iso)" = "$before" ] || fail "$(basename "$program") $option touched the folder"
}

for option in --help -h; do
    check "$korvel" "$option" "Usage: Korvel <POS#>" "POS number" "working folder" "--version"
    check "$server" "$option" "Usage: KorvelServer" "working folder" "--version"
done
check "$korvel" --version "Korvel $version"
check "$server" --version "KorvelServer $version"
[ "$("$korvel" --version)" = "Korvel $version" ] || fail "Korvel --version says more than its version"
[ "$("$server" --version)" = "KorvelServer $version" ] || fail "KorvelServer --version says more than its version"
echo "PASS: --help, -h and --version of both programs, with no display and no file touched"
