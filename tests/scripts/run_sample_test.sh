#!/usr/bin/env bash
# The sample script on a checkout whose build and programs are stand-ins: a
# file or a foreign folder refused before the build, a relative folder taken
# from the caller's folder, and a second run on its own folder removing only
# what the first one wrote.
#   run_sample_test.sh RUN_SAMPLE
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

checkout=$work/checkout
log=$work/log
mkdir -p "$checkout/scripts" "$checkout/build/tools" "$checkout/build/tests/e2e" "$checkout/build/server" \
    "$checkout/build/client" "$work/bin" "$work/caller"
cp "$1" "$checkout/scripts/run-sample.sh"
stub() { # PATH BODY
    printf '#!/usr/bin/env bash\n%s\n' "$2" >"$1"
    chmod +x "$1"
}
stub "$checkout/scripts/install-deps.sh" "echo deps >>'$log'"
stub "$work/bin/cmake" "echo \"cmake \$*\" >>'$log'"
# The sample store's tables carry the day in their names: DAY says which.
stub "$checkout/build/tools/korvel-sample-store" 'cd "$1" && echo sample >CONFIG.DBF && echo sample >"DRAW$DAY.DBF"'
stub "$checkout/build/tests/e2e/korvel_e2e_store" 'echo settings >Korvel.db'
stub "$checkout/build/server/KorvelServer" \
    'echo own >KVPOSALRT.DBF; echo drops >MONEYDROPS.DBF; echo alert >KVAlert1.alt'
stub "$checkout/build/client/Korvel" 'exec sleep 30'
export PATH="$work/bin:$PATH" DISPLAY=:stand-in DAY=25

sample() { # ARGS...: runs the script from the caller's folder; its output in $work/out
    : >"$log"
    (cd "$work/caller" && bash "$checkout/scripts/run-sample.sh" "$@") >"$work/out" 2>&1
}
built() { grep -q '^cmake' "$log"; }

# Refused before the build, nothing touched: a file, a folder of other files.
echo "my notes" >"$work/caller/notes.txt"
mkdir "$work/caller/store-data" && echo "theirs" >"$work/caller/store-data/CONFIG.DBF"
for arg in notes.txt "$work/caller/notes.txt" store-data; do
    if sample "$arg"; then fail "$arg was not refused: $(cat "$work/out")"; fi
    grep -q "^run-sample: .*$arg" "$work/out" || fail "no message for $arg: $(cat "$work/out")"
    ! built || fail "$arg refused only after the build"
done
[ "$(cat "$work/caller/notes.txt")" = "my notes" ] || fail "notes.txt changed"
[ "$(cat "$work/caller/store-data/CONFIG.DBF")" = "theirs" ] || fail "store-data changed"

# A relative folder is the caller's.
sample mystore || fail "sample in a new folder: $(cat "$work/out")"
built || fail "nothing built"
[ -f "$work/caller/mystore/CONFIG.DBF" ] || fail "no sample store in the caller's folder: $(cat "$work/out")"
[ ! -e "$checkout/mystore" ] || fail "the sample store went to the checkout"
[ -f "$work/caller/mystore/MONEYDROPS.DBF" ] || fail "the server stand-in did not run"

# Again, a day later, with a file of the user's added: the earlier run's
# tables and the programs' files go, the user's file stays.
echo "mine" >"$work/caller/mystore/notes.txt"
DAY=26 sample mystore || fail "second run: $(cat "$work/out")"
[ "$(cat "$work/caller/mystore/notes.txt")" = "mine" ] || fail "the user's file was removed"
[ ! -e "$work/caller/mystore/DRAW25.DBF" ] || fail "the earlier run's table stayed"
[ -f "$work/caller/mystore/DRAW26.DBF" ] || fail "no new table"
# ...and the user's file is still not on the list of what the script wrote.
DAY=27 sample mystore || fail "third run: $(cat "$work/out")"
[ -f "$work/caller/mystore/notes.txt" ] || fail "the user's file was removed by a later run"

# No argument: out/sample-store in the checkout.
sample || fail "default folder: $(cat "$work/out")"
[ -f "$checkout/out/sample-store/CONFIG.DBF" ] || fail "no sample store in out/sample-store"
echo "PASS"
