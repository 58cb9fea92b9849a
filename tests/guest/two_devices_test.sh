#!/usr/bin/env bash
# In the guest: two Tarvex devices on the bus at once, 0x6148 and 0x6149, each read, written
# and restarted apart from the other by tarvexctl with the real-device library.
# usage: two_devices_test.sh <build folder>
set -uo pipefail
build=$1
. "$(dirname "$0")/guest_lib.sh"
cd "$(mktemp -d)" || exit 1


start_server --device 6148 --device 6149
attach 6148
attach 6149
expect 0 "$tarvexctl" list
grep -qx 'device 1  0x6148  present' out || fail "list: $(cat out)"
grep -qx 'device 2  0x6149  present' out || fail "list: $(cat out)"

expect 0 "$tarvexctl" read --device 2 second.bin
cp second.bin changed.bin
printf '\x02' | dd of=changed.bin bs=1 seek=64 conv=notrunc status=none
first=$(memory_of 6148)
expect 0 "$tarvexctl" write --device 2 changed.bin
[ "$(memory_of 6148)" = "$first" ] || fail "a write to device 2 changed device 1"
[ "$(state_of 6148 restarts)" = 0 ] || fail "a write to device 2 restarted device 1"
[ "$(state_of 6149 restarts)" = 1 ] || fail "the write did not restart device 2"
wait_for 20 hidraw_of 6149 || fail "device 2 did not come back after its restart"
expect 0 "$tarvexctl" diff changed.bin device:2
expect 1 "$tarvexctl" diff device:1 device:2
grep -q 'Channel 1' out || fail "diff of the two devices: $(cat out)"

control levels 6149 9 8 7 6 5 4 >/dev/null
# shellcheck disable=SC2094 # tarvexctl's monitor command, writing the file monitor
"$tarvexctl" monitor --device 2 >monitor 2>&1 &
monitor=$!
wait_for 20 grep -qx 'Levels: 9 8 7 6 5 4' monitor || fail "monitor --device 2: $(cat monitor)"
kill -INT "$monitor"
wait "$monitor" || fail "monitor --device 2 ended with $?"
grep -qx 'Viewing device 2' monitor || fail "monitor --device 2: $(cat monitor)"
echo "two devices: listed, read, written, restarted and monitored apart: passed"
