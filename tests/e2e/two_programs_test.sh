#!/usr/bin/env bash
# Two copies of the built Tarvex program on one simulated device, as two people would start
# them: the second finds the device held, says so and ends without a single exchange with it;
# the first one's write then lands whole, and once the first has ended the device is free
# for the next. The second is started with another runtime folder, as from cron, su or ssh,
# and still finds the first one's lock. Meanwhile copies on other simulated devices (another
# memory folder, and memory of their own) run beside the first. Runs under an X server
# (xvfb-run) and types with xdotool.
# usage: two_programs_test.sh <Tarvex executable> <folder of the simulated libTarvex.so>
set -euo pipefail
program=$1
simulator=$2

work=$(mktemp -d)
pid=
first=
other=
in_memory=
cleanup() {
    for running in "$pid" "$first" "$other" "$in_memory"; do
        [ -z "$running" ] || kill "$running" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/driver.sh"

# Both copies share the device's memory and the folder of this user's locks, which stands in
# for /run/user/<uid> (TARVEX_TEST_RUNTIME_DIR), whatever XDG_RUNTIME_DIR each one has.
mkdir -m 700 "$work/runtime" "$work/desktop" "$work/elsewhere"
mkdir "$work/device" "$work/other"
device_memory "$work/device/6148.bin"
export TARVEX_TEST_RUNTIME_DIR="$work/runtime" XDG_RUNTIME_DIR="$work/desktop"
export TARVEX_SIM_DIR="$work/device" LD_LIBRARY_PATH="$simulator"

# main_window_of <pid>: waits for that program's main window.
main_window_of() {
    for _ in $(seq 150); do
        xdotool search --all --pid "$1" --onlyvisible --name '^Tarvex Configuration Utility$' \
            >/dev/null 2>&1 && return 0
        kill -0 "$1" 2>/dev/null || fail "program $1 ended before its main window"
        sleep 0.1
    done
    fail "program $1 shows no main window"
}

# quit <pid>: ends that program through its File menu and checks its exit status.
quit() {
    local window status=0
    window=$(xdotool search --all --pid "$1" --onlyvisible --name '^Tarvex Configuration Utility$' |
        head -n 1)
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers alt+f x
    wait "$1" || status=$?
    [ "$status" -eq 0 ] || fail "program $1 ended with status $status"
}

"$program" &
first=$!
main_window_of "$first"

XDG_RUNTIME_DIR="$work/elsewhere" "$program" &
pid=$!
dismiss "Tarvex" Return
status=0
wait "$pid" || status=$?
second=$pid
pid=
[ "$status" -eq 0 ] || fail "the second program ended with status $status"
xdotool search --all --pid "$second" --name '^Tarvex Configuration Utility$' >/dev/null 2>&1 &&
    fail "the second program showed its main window on a device in use"

# Other simulated devices are not the first one's: programs on them run beside it.
TARVEX_SIM_DIR="$work/other" "$program" &
other=$!
env -u TARVEX_SIM_DIR "$program" &
in_memory=$!
main_window_of "$other"
main_window_of "$in_memory"
quit "$other"
quit "$in_memory"
other='' in_memory=''

pid=$first
first=
press "Tarvex Configuration Utility" ctrl+w
dismiss "Tarvex" Return
press "Tarvex Configuration Utility" alt+f x
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the first program ended with status $status"
marker=$(od -An -tx1 -j510 -N2 "$work/device/6148.bin" | tr -d ' ')
[ "$marker" = "5458" ] || fail "the first program's write is not whole (marker $marker)"
# The first program wrote a new configuration: channel 1's first step has no key any more.
[ "$(od -An -tx1 -j0 -N2 "$work/device/6148.bin" | tr -d ' ')" = "0000" ] ||
    fail "the device does not hold the first program's configuration"

# A lock of each product id (device 2 was looked for too) per simulated device: this folder,
# the other folder and the memory of one program; none under a real device's name.
locks=$(ls -A "$work/runtime/tarvex")
{ [ "$(grep -cxE 'device-614[89]-[0-9a-f]{16}\.lock' <<<"$locks")" -eq 6 ] &&
    [ "$(grep -c '^device-6148-' <<<"$locks")" -eq 3 ] && [ "$(wc -l <<<"$locks")" -eq 6 ]; } ||
    fail "the user's folder holds the locks $locks"
find "$work/desktop" "$work/elsewhere" -mindepth 1 -maxdepth 1 -name '*tarvex*' | grep -q . && fail "a lock in a runtime folder"

# Its lock ended with it.
XDG_RUNTIME_DIR="$work/elsewhere" "$program" &
pid=$!
main_window_of "$pid"
press "Tarvex Configuration Utility" alt+f x
wait "$pid"
pid=
echo "two programs test: the second program left the held device alone and the write landed"
