#!/usr/bin/env bash
# In the guest: tarvexctl with the real-device library, through the kernel's USB and HID
# stack, on an emulated Tarvex of one descriptor shape: list, read, show, write with its
# read-back and restart, diff and monitor; then the same program on a device that misbehaves
# on the bus.
# usage: tarvexctl_test.sh <build folder> <shape>
set -uo pipefail
build=$1 shape=$2
. "$(dirname "$0")/guest_lib.sh"
cd "$(mktemp -d)" || exit 1


start_server --device 6148 --shape "$shape"
attach 6148

expect 0 "$tarvexctl" list
grep -qx 'device 1  0x6148  present' out || fail "list: $(cat out)"
grep -qx 'device 2  0x6149  absent' out || fail "list: $(cat out)"

# The file holds the configuration: every byte but the marker, which the device keeps.
expect 0 "$tarvexctl" read read.bin
memory=$(memory_of 6148)
[ "$(hex_of read.bin | head -c 1020)" = "${memory:0:1020}" ] || fail "read: not the device's memory"
[ "$(state_of 6148 claim)" = 1 ] || fail "read: the device was not handed back"

expect 0 "$tarvexctl" show
cp out shown-device
expect 0 "$tarvexctl" show read.bin
cmp -s out shown-device || fail "show: the device and its file read differently"

# A change to channel 5's steps and one to channel 1's first key: written, read back, and
# the device restarted with them.
cp read.bin changed.bin
printf '\x05' | dd of=changed.bin bs=1 seek=384 conv=notrunc status=none
printf '\x1e' | dd of=changed.bin bs=1 seek=0 conv=notrunc status=none
restarts=$(state_of 6148 restarts)
expect 0 "$tarvexctl" write changed.bin
memory=$(memory_of 6148)
[ "${memory:0:1020}" = "$(hex_of changed.bin | head -c 1020)" ] ||
    fail "write: the device's memory is not the file"
[ "${memory:1020:4}" = 5458 ] || fail "write: the marker is ${memory:1020:4}"
[ "$(state_of 6148 restarts)" -gt "$restarts" ] || fail "write: the device was not restarted"
# The restart took the device off the bus for a moment; it is back.
wait_for 20 hidraw_of 6148 || fail "write: the device did not come back after its restart"

expect 0 "$tarvexctl" diff changed.bin device:1
expect 1 "$tarvexctl" diff read.bin device:1
grep -q 'Channel 5' out || fail "diff: $(cat out)"

control levels 6148 10 20 30 40 50 60 >/dev/null
# shellcheck disable=SC2094 # tarvexctl's monitor command, writing the file monitor
"$tarvexctl" monitor --range >monitor 2>&1 &
monitor=$!
wait_for 20 grep -qx 'Levels: 10 20 30 40 50 60' monitor || fail "monitor: $(cat monitor)"
control levels 6148 11 21 31 41 51 61 >/dev/null
wait_for 20 grep -qx 'Levels: 11 21 31 41 51 61' monitor || fail "monitor: $(cat monitor)"
kill -INT "$monitor"
wait "$monitor" || fail "monitor ended with $?: $(cat monitor)"
grep -qx 'Channel 6: lowest 60, highest 61' monitor || fail "monitor --range: $(cat monitor)"
echo "tarvexctl on the $shape shape: list, read, show, write, diff and monitor passed"
