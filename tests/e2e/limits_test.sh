#!/usr/bin/env bash
# The programs under the limits a user's shell or system may set, and when stuck: a low limit
# of open files leaves the Save and Open dialogs working, one of memory the window, and a
# second stop request ends a program that cannot honour the first, with its last words.
# usage: limits_test.sh <Tarvex executable> <tarvexctl executable>
#                       <folder of the simulated libTarvex.so>
set -euo pipefail
program=$1
tool=$2
simulator=$3

. "$(dirname "$0")/driver.sh"
begin_work

# ends_with <expected status>: waits for the program and checks how it ended.
ends_with() {
    local status=0
    wait "$pid" || status=$?
    pid=
    [ "$status" -eq "$1" ] || fail "the program ended with status $status, not $1"
}

# A shell that leaves few files open: the toolkit's file dialog needs more than that.
(ulimit -Sn 16 && LD_LIBRARY_PATH="$simulator" exec "$program") &
pid=$!
wait_window "Tarvex Configuration Utility" >/dev/null
grep -qE '^Max open files +([0-9]+|unlimited) +\1 ' "/proc/$pid/limits" ||
    fail "the soft limit of open files stayed low: $(grep 'open files' "/proc/$pid/limits")"
press "Tarvex Configuration Utility" ctrl+s
save_as "$work/saved.tvx"
wait_file "$work/saved.tvx"
press "Tarvex Configuration Utility" ctrl+o
xdotool windowfocus --sync "$(wait_window "Open File")"
xdotool key --clearmodifiers End shift+Home
xdotool type --delay 5 "$work/saved.tvx"
dismiss "Open File" Return
program_alive || fail "the program ended in the Open dialog"
press "Tarvex Configuration Utility" alt+f x
ends_with 0

# Little memory for threads: the toolkit's drawing threads still start, and the window and
# its dialog still answer. ASan reserves its shadow memory beyond any such limit.
if [ -z "${ASAN_OPTIONS:-}" ]; then
    (ulimit -v 150000 && LD_LIBRARY_PATH="$simulator" exec "$program") 2>"$work/stderr" &
    pid=$!
    press "Tarvex Configuration Utility" ctrl+s
    wait_window "Save File" >/dev/null
    dismiss "Save File" Escape
    press "Tarvex Configuration Utility" alt+f x
    ends_with 0
    ! grep -q 'QThread::start' "$work/stderr" || fail "a thread did not start: $(cat "$work/stderr")"
fi

# A program stuck in an exchange that takes half a minute cannot honour a stop: a second
# one ends it at once, with the first one's status. The exchange holds the device library,
# so the devices cannot be handed back, and it says so.
busy="could not be handed back: the device library was busy"
TARVEX_SIM_LATENCY_US=30000000 LD_LIBRARY_PATH="$simulator" "$program" 2>"$work/stderr" &
pid=$!
sleep 1
kill -TERM "$pid"
sleep 0.5
program_alive || fail "the program ended before the second SIGTERM"
started=$SECONDS
kill -TERM "$pid"
ends_with 143
[ $((SECONDS - started)) -le 3 ] || fail "the second SIGTERM took $((SECONDS - started)) s"
grep -qx "Tarvex: stopped at once by a second request after SIGTERM; the devices $busy" \
    "$work/stderr" || fail "after two SIGTERMs the program said: $(cat "$work/stderr")"

TARVEX_SIM_LATENCY_US=30000000 LD_LIBRARY_PATH="$simulator" "$tool" monitor \
    >/dev/null 2>"$work/stderr" &
pid=$!
sleep 1
kill -INT "$pid"
sleep 0.5
program_alive || fail "tarvexctl ended before the second SIGINT"
kill -INT "$pid"
ends_with 130
grep -qx "tarvexctl: stopped at once by a second request after SIGINT; the devices $busy" \
    "$work/stderr" || fail "after two SIGINTs tarvexctl said: $(cat "$work/stderr")"
echo "limits test: open files raised, dialogs working, a second stop ending a stuck program"
