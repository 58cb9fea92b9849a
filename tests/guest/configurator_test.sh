#!/usr/bin/env bash
# In the guest: the configurator with the real-device library, through the kernel's USB and
# HID stack, on the emulated Tarvex, driven by keyboard on an X server of its own; what
# reached the device is read from the server. A first run takes the device into use, polls
# it, reads it, writes a new power-on delay and exits: the device holds the change and is
# restarted. A second run reads it again, twice, the second time with the device plugged in
# anew under the read's closing message, is unplugged while it views, and has the device
# pulled out in the middle of a read and of a write: each loss is told, the program goes on,
# a cut read changes nothing and a cut write leaves old or new bytes without the marker, and
# each time the device is plugged in again the program takes it into use and polls it. Its
# exit hands the device back.
# usage: configurator_test.sh <build folder>
set -euo pipefail
build=$1
. "$(dirname "$0")/guest_lib.sh"
. "$(dirname "$0")/../e2e/driver.sh"
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    echo "configurator_test.sh: Xvfb and xdotool are needed; skipped"
    exit 77
fi
main_title="Tarvex Configuration Utility"
# Each answer of the late device comes this many milliseconds late: a read of the default
# configuration takes seconds, long enough to pull the device out in its middle.
late_ms=25

begin_work
xvfb=
finish() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    end_work
    stop_server
}
trap finish EXIT

fail() {
    echo "configurator_test.sh: $*" >&2
    [ -s "$work/stderr" ] && sed 's/^/  program: /' "$work/stderr" >&2
    exit 1
}

# within <seconds> <what> <command...>: waits until the command succeeds, while the program
# runs.
within() {
    local deadline=$((SECONDS + $1)) what=$2
    shift 2
    until "$@"; do
        program_alive || fail "the program ended while waiting until $what"
        [ "$SECONDS" -lt "$deadline" ] || fail "not within the time: $what"
        sleep 0.1
    done
}

claimed() {
    read_state
    [ "$claim" -eq 0 ]
}

exchanged_past() {
    read_state
    [ "$exchanges" -gt "$1" ]
}

# viewing <when>: the device taken into use and polled, again and again.
viewing() {
    within 30 "the device is taken into use $1" claimed
    local start=$exchanges
    # Two exchanges a poll: forty exchanges are polls, not the claim alone.
    within 30 "the device is polled $1" exchanged_past $((start + 40))
}

# window_besides <title> <window>...: a visible window with this title but the ones given.
window_besides() {
    local window known
    for window in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
        for known in "${@:2}"; do
            [ "$window" = "$known" ] && continue 2
        done
        echo "$window"
        return 0
    done
    return 1
}

# another_window <what> <title> <window>...: waits for such a window, and prints it.
another_window() {
    local deadline=$((SECONDS + 30)) window
    until window=$(window_besides "${@:2}"); do
        program_alive || fail "the program ended while waiting for $1"
        [ "$SECONDS" -lt "$deadline" ] || fail "no $1"
        sleep 0.1
    done
    echo "$window"
}

# keys_to <window> <keys>...
keys_to() {
    local window=$1
    shift
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers "$@"
}

# answer <window> <key>: presses the key in that window until it is gone (a key that comes
# before the window is active is lost).
answer() {
    for _ in $(seq 10); do
        xdotool windowfocus --sync "$1" 2>/dev/null || return 0
        xdotool key --clearmodifiers "$2"
        for _ in $(seq 20); do
            xdotool search --onlyvisible --name "^$main_title\$" 2>/dev/null | grep -qx "$1" ||
                return 0
            sleep 0.1
        done
    done
    fail "window $1 stays open"
}

# program_windows: how many windows of the program are shown; an open menu is one of them.
program_windows() {
    xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l
}

more_windows_than() {
    [ "$(program_windows)" -gt "$1" ]
}

only_the_main_window() {
    [ "$(program_windows)" -eq 1 ]
}

# menu_keys <keys>...: types the keys once one more menu of the program shows than before
# (menus: how many windows it showed then); the toolkit gives them to the newest menu.
menu_keys() {
    within 30 "a menu shows for $*" more_windows_than "$menus"
    menus=$(program_windows)
    xdotool key --clearmodifiers "$@"
}

# differences <memory> <memory>: the addresses whose bytes differ.
differences() {
    local i
    for ((i = 0; i < ${#1}; i += 2)); do
        [ "${1:i:2}" = "${2:i:2}" ] || printf ' %d (%s, not %s)' $((i / 2)) "${1:i:2}" "${2:i:2}"
    done
}

# start_program: the configurator on the real-device library beside it; main is its window.
start_program() {
    : >"$work/stderr"
    env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=xcb "$build/Tarvex" 2>"$work/stderr" &
    pid=$!
    main=$(wait_window "$main_title")
}

# ends <status>: the program ends by itself, with this status.
ends() {
    local status=0 deadline=$((SECONDS + 30))
    while program_alive; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the program did not end"
        sleep 0.1
    done
    wait "$pid" || status=$?
    pid=
    [ "$status" -eq "$1" ] || fail "the program ended with status $status, not $1"
}

# plug_in_anew: a device that has been off, as an unplugged one is: it answers late and
# is taken into use by none (fresh: its memory).
plug_in_anew() {
    stop_server
    start_server --device 6148 --late "$late_ms"
    read_state
    fresh=$memory
    attach 6148
}

# transfer_cut <what> <exchanges>: once the transfer's status window shows and that many
# exchanges more have come, the device drops off the bus at once (cut_memory: what it holds
# then); the program tells of it in a box under its main caption, takes Return and goes on,
# and views the device once it is plugged in again.
transfer_cut() {
    local status box
    status=$(another_window "status window of the $1" "$main_title" "$main")
    read_state
    within 30 "the $1 runs" exchanged_past $((exchanges + $2))
    [ "$(control unplug 6148)" = ok ] || fail "the device could not be pulled out"
    read_state
    cut_memory=$memory
    wait_for 20 unplugged 6148 || fail "the device is still on the bus after it was pulled out"
    box=$(another_window "message on the device lost in the $1" "$main_title" "$main" "$status")
    answer "$box" Return
    program_alive || fail "the program ended after the device was lost in the $1"
    ! window_besides "$main_title" "$main" >/dev/null || fail "a window stays open after the $1"
    plug_in_anew
    viewing "after the device was lost in the $1"
}

# X server, with the display number it chose.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
deadline=$((SECONDS + 30))
until [ -s "$work/display" ]; do
    kill -0 "$xvfb" 2>/dev/null || fail "Xvfb ended: $(cat "$work/xvfb.log")"
    [ "$SECONDS" -lt "$deadline" ] || fail "Xvfb did not start"
    sleep 0.1
done
display=$(cat "$work/display")
export DISPLAY=":$display"

# A device whose channel 1 sends Ctrl+A on its first step, which the default configuration
# does not: a read that brings it and a write that keeps it show the bytes went both ways.
start_server --device 6148
attach 6148
/usr/bin/python3 -c 'import os, sys
node = os.open(sys.argv[1], os.O_WRONLY)
for address, value in ((0, 1), (1, 4)):
    os.write(node, bytes([1, 0x81, 0, address, value, 0]))' "$(hidraw_of 6148)"
read_state
[ "${memory:0:4}" = 0104 ] || fail "the device did not take Ctrl+A: ${memory:0:4}"
before=$memory

# First run: read, a power-on delay of 30 s (the last of its menu), write, exit.
start_program
viewing "at start"
keys_to "$main" ctrl+r
dismiss "Tarvex" Return
menus=1
keys_to "$main" alt+o
menu_keys d
# Up from the first item wraps to the last, 30 s.
menu_keys Up Return
within 30 "the menus close" only_the_main_window
keys_to "$main" ctrl+w
dismiss "Tarvex" Return
read_state
expected=${before:0:1016}1e${before:1018}
[ "$memory" = "$expected" ] || fail "after the write the device holds at$(differences "$memory" "$expected")"
written=$memory
restarted=$restarts
keys_to "$main" alt+f x
# The delay was written but not saved to a file: the exit asks first, answered No.
question=$(another_window "question on the unsaved change" "$main_title" "$main")
answer "$question" n
ends 0
read_state
[ "$restarts" -gt "$restarted" ] || fail "the written device was not restarted at the exit"

# Second run: it reads what the first one wrote.
wait_for 20 hidraw_of 6148 || fail "the device did not come back from its restart"
start_program
viewing "after the restart"
keys_to "$main" ctrl+r
dismiss "Tarvex" Return
viewing "after the read"

# Unplugged and plugged in again while a read's closing message is up: once it is answered,
# the device that came back is taken into use, not only polled.
keys_to "$main" ctrl+r
wait_window "Tarvex" >/dev/null
detach 6148
plug_in_anew
dismiss "Tarvex" Return
viewing "after the device was plugged in again under the read's message"

# Unplugged while viewing. Plugged in again, the device has been off: it is taken into use
# anew, and from here on it answers late, so that a transfer can be cut in its middle.
detach 6148
program_alive || fail "the program ended when the device was unplugged"
plug_in_anew
viewing "after the device was plugged in again"

# Pulled out during a read: nothing on the device changes.
keys_to "$main" ctrl+r
held=$fresh
transfer_cut read 10
[ "$cut_memory" = "$held" ] || fail "the cut read changed the device at$(differences "$cut_memory" "$held")"

# Pulled out during a write of what the first run wrote, its power-on delay (the write's
# 39th exchange) included: each byte is the old or the new one, and the marker is gone.
keys_to "$main" ctrl+w
held=$fresh
transfer_cut write 45
[ "${cut_memory:1016:2}" = 1e ] || fail "the cut write had not reached the power-on delay"
for ((i = 0; i < 1020; i += 2)); do
    byte=${cut_memory:i:2}
    [ "$byte" = "${held:i:2}" ] || [ "$byte" = "${written:i:2}" ] ||
        fail "after the cut write byte $((i / 2)) is $byte: neither ${held:i:2} nor ${written:i:2}"
done
[ "${cut_memory:1020:4}" = 0000 ] || fail "after the cut write the marker is ${cut_memory:1020:4}"

# File > Exit: the device is handed back.
keys_to "$main" alt+f x
ends 0
read_state
[ "$claim" -eq 1 ] || fail "claim byte $claim after the exit"
echo "configurator on the real stack: view, read, write, unplug while viewing, during a read and a write, exit passed"
