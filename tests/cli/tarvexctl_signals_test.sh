#!/usr/bin/env bash
# SIGINT, SIGTERM and SIGHUP reaching the built tarvexctl before a transfer, during a read, a
# write and a write's read-back, and a monitor whose reader goes away: the tool stops at its
# next exchange, hands the device back (restarts it after a complete write), says so, and
# exits 128 plus the signal. The device is a logging simulator that sends the signal itself
# at a chosen exchange.
# usage: tarvexctl_signals_test.sh <tarvexctl> <signalling vendor library>
set -euo pipefail
program=$1 library=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "tarvexctl signals test: $*" >&2
    exit 1
}

mkdir "$work/lib" "$work/device" "$work/files"
mkdir -m 700 "$work/runtime"
ln -s "$library" "$work/lib/libTarvex.so"
export XDG_RUNTIME_DIR="$work/runtime" TARVEX_TEST_RUNTIME_DIR="$work/runtime" \
    TARVEX_SIM_DIR="$work/device" LD_LIBRARY_PATH="$work/lib"
export TARVEX_TEST_LOG="$work/log"
cd "$work/files"

# run <signal or -> <at> <arguments...>: the tool's exit status, with a fresh log.
run() {
    local signal=$1 at=$2 status=0
    shift 2
    rm -f "$work/log"
    if [ "$signal" = - ]; then
        "$program" "$@" >"$work/out" 2>"$work/err" || status=$?
    else
        TARVEX_TEST_SIGNAL=$(kill -l "$signal") TARVEX_TEST_SIGNAL_AT=$at \
            "$program" "$@" >"$work/out" 2>"$work/err" || status=$?
    fi
    return $status
}

# The log's numbered exchanges, as the library counts them.
exchanges() {
    grep -E '^(read|write) ' "$work/log"
}

# A configuration unlike the device's, so that a write changes bytes.
"$program" read --device 1 fresh.tvx
python3 - <<'PYTHON'
image = bytearray(open("fresh.tvx", "rb").read())
image[508] = 17
for c in range(6):
    image[80 * c + 64] = 5
open("new.tvx", "wb").write(image)
PYTHON

# Where the phases are: counted in runs without a signal.
run - 0 read out.tvx
reads=$(exchanges | wc -l)
run - 0 write new.tvx
writes=$(exchanges | grep -c '^write ')
marked=$(exchanges | grep -n '^write 1ff 58$' | tail -n 1 | cut -d: -f1)
total=$(exchanges | wc -l)
{ [ "$reads" -gt 100 ] && [ -n "$marked" ] && [ "$total" -gt "$((marked + 20))" ]; } ||
    fail "unexpected exchanges: $reads reads, marker written at $marked of $total"
"$program" write fresh.tvx

# check <what> <status>: the exit status and the last exchanges the device saw.
check() {
    local what=$1 expected=$2 status=$3
    [ "$status" -eq "$expected" ] || fail "$what: ended with $status, not $expected: $(cat "$work/err")"
}
last_call() {
    grep -vE '^(open|close)' "$work/log" | tail -n 1
}

for signal in INT TERM HUP; do
    number=$(kill -l "$signal")
    expected=$((128 + number))

    # Before any exchange: in the first open.
    status=0
    run "$signal" 0 read before.tvx || status=$?
    check "SIG$signal before a read" "$expected" "$status"
    grep -qx "tarvexctl: stopped by SIG$signal before reading from the Tarvex (1)" "$work/err" ||
        fail "SIG$signal before a read said: $(cat "$work/err")"
    ! grep -q '^read ' "$work/log" || fail "SIG$signal before a read: the configuration was read"
    [ "$(last_call)" = "write 2000 1" ] || fail "SIG$signal before a read: not handed back"
    [ ! -e before.tvx ] || fail "SIG$signal before a read: a file was saved"

    # During a read.
    status=0
    run "$signal" $((reads / 2)) read during.tvx || status=$?
    check "SIG$signal during a read" "$expected" "$status"
    grep -q "^tarvexctl: stopped by SIG$signal during the read from the Tarvex (1)" "$work/err" ||
        fail "SIG$signal during a read said: $(cat "$work/err")"
    grep -qx "tarvexctl: The Tarvex (1) was handed back" "$work/err" ||
        fail "SIG$signal during a read: no word of the hand-back"
    [ "$(exchanges | grep -c '^read ')" -lt "$reads" ] || fail "SIG$signal during a read: read to the end"
    [ "$(last_call)" = "write 2000 1" ] || fail "SIG$signal during a read: not handed back"
    [ ! -e during.tvx ] || fail "SIG$signal during a read: a file was saved"

    # During a write: the device keeps its marker cleared, is handed back and not restarted;
    # the next read says it is incomplete with a status of its own.
    status=0
    run "$signal" $((writes / 2)) write --no-verify new.tvx || status=$?
    check "SIG$signal during a write" "$expected" "$status"
    grep -q "^tarvexctl: stopped by SIG$signal during the write to the Tarvex (1): it holds an incomplete configuration" "$work/err" ||
        fail "SIG$signal during a write said: $(cat "$work/err")"
    [ "$(last_call)" = "write 2000 1" ] || fail "SIG$signal during a write: not handed back"
    ! grep -q '^restart ' "$work/log" || fail "SIG$signal during a write: restarted"
    status=0
    run - 0 read cut.tvx || status=$?
    check "a read after SIG$signal during a write" 5 "$status"
    "$program" write fresh.tvx

    # During the read-back of a complete write: restarted, not handed back.
    status=0
    run "$signal" $((marked + 10)) write new.tvx || status=$?
    check "SIG$signal during the read-back" "$expected" "$status"
    grep -q "^tarvexctl: stopped by SIG$signal during the verification of the Tarvex (1)" "$work/err" ||
        fail "SIG$signal during the read-back said: $(cat "$work/err")"
    grep -qx "tarvexctl: The Tarvex (1) was restarted to run the configuration written" "$work/err" ||
        fail "SIG$signal during the read-back: no word of the restart"
    [ "$(exchanges | wc -l)" -lt "$total" ] || fail "SIG$signal during the read-back: verified to the end"
    [ "$(tail -n 1 "$work/log")" = "restart vid_04b4&pid_6148" ] ||
        fail "SIG$signal during the read-back: the last call was $(tail -n 1 "$work/log")"
    "$program" write fresh.tvx
done

# monitor: its reader's end is its end; a hand-back follows, and the status is 0.
rm -f "$work/log"
status=0
set +o pipefail
"$program" monitor 2>"$work/err" | head -n 2 >/dev/null
status=${PIPESTATUS[0]}
set -o pipefail
check "monitor | head" 0 "$status"
[ "$(last_call)" = "write 2000 1" ] || fail "monitor | head: not handed back"

# monitor until SIGTERM: handed back, 143.
rm -f "$work/log"
"$program" monitor >/dev/null 2>"$work/err" &
monitor=$!
for _ in $(seq 100); do
    grep -q '^read ' "$work/log" 2>/dev/null && break
    sleep 0.1
done
kill -TERM "$monitor"
status=0
wait "$monitor" || status=$?
check "monitor and SIGTERM" 143 "$status"
grep -qx "tarvexctl: The Tarvex (1) was handed back" "$work/err" || fail "monitor and SIGTERM said: $(cat "$work/err")"
[ "$(last_call)" = "write 2000 1" ] || fail "monitor and SIGTERM: not handed back"

echo "tarvexctl signals test: passed"
