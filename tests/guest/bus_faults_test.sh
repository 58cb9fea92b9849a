#!/usr/bin/env bash
# In the guest: tarvexctl with the real-device library on an emulated Tarvex that misbehaves
# on the USB bus: answers late, stalled endpoints, a device pulled out during a read and
# during a write, and one that comes back from its restart with a new device number. Each
# fault is reported as the device's error, no file is touched by a failed read, the device
# is found again when it is back, and a cut write leaves a device that the next read warns
# about.
# usage: bus_faults_test.sh <build folder>
set -uo pipefail
build=$1
. "$(dirname "$0")/guest_lib.sh"
cd "$(mktemp -d)" || exit 1


# One device per case, plugged in anew.
serve() {
    stop_server
    start_server --device 6148 "$@"
    attach 6148
}

# A read that fails keeps the file that was there.
echo "kept" >kept.bin
# The fault, then the error tarvexctl must give for a read.
while IFS='|' read -r options message; do
    # shellcheck disable=SC2086
    serve $options
    expect 3 "$tarvexctl" read kept.bin
    grep -qxF "tarvexctl: $message" err || fail "read with $options: $(cat err)"
    [ "$(cat kept.bin)" = kept ] || fail "read with $options changed the file"
done <<'EOF'
--late 700|Error while reading from the Tarvex (1)
--stall in|Error while reading from the Tarvex (1)
--stall out|Error while reading from the Tarvex (1)
--shape vendor-no-out --stall control-out|Error while reading from the Tarvex (1)
--gone-at 100|Error while reading from the Tarvex (1)
EOF

# The device pulled out at its 100th report is gone from the bus, and read again once it is
# plugged back in.
expect 0 "$tarvexctl" list
grep -qx 'device 1  0x6148  absent' out || fail "list after the device was pulled out: $(cat out)"
attach 6148
expect 0 "$tarvexctl" read read.bin

# Answers late but within the library's wait still count.
serve --late 200
control levels 6148 1 2 3 4 5 6 >/dev/null
# shellcheck disable=SC2094 # tarvexctl's monitor command, writing the file monitor
"$tarvexctl" monitor >monitor 2>&1 &
monitor=$!
wait_for 20 grep -qx 'Levels: 1 2 3 4 5 6' monitor || fail "monitor with late answers: $(cat monitor)"
kill -INT "$monitor"
wait "$monitor" || fail "monitor with late answers ended with $?"

# Pulled out in the middle of a write: the device holds an incomplete configuration, which
# the next read, once it is back, warns about.
serve --gone-at 50
cp read.bin changed.bin
printf '\x05' | dd of=changed.bin bs=1 seek=384 conv=notrunc status=none
expect 3 "$tarvexctl" write changed.bin
grep -qxF 'tarvexctl: Error while writing to the Tarvex (1)' err || fail "cut write: $(cat err)"
attach 6148
expect 5 "$tarvexctl" read after-cut.bin
grep -q '^tarvexctl: warning: ' err || fail "read after a cut write: $(cat err)"
expect 0 "$tarvexctl" write changed.bin
expect 0 "$tarvexctl" diff changed.bin device:1

# A device that comes back from its restart as a new device: the write's restart ends its
# connection, the bus gives it a new number, and it is read as before.
serve --new-number-on-restart
number=$(cat "$(usb_device_of 6148)/devnum")
(
    for _ in $(seq 300); do
        if [ "$(state_of 6148 attached)" = false ]; then
            usbip attach -r 127.0.0.1 -b 1-1 >/dev/null 2>&1 && exit 0
        fi
        sleep 0.1
    done
) &
replug=$!
expect 0 "$tarvexctl" write read.bin
wait "$replug" || fail "the restarted device was never attached again"
wait_for 20 hidraw_of 6148 || fail "no hidraw node after the restart"
[ "$(cat "$(usb_device_of 6148)/devnum")" != "$number" ] ||
    fail "the restarted device kept its device number"
expect 0 "$tarvexctl" diff read.bin device:1
echo "faults on the bus: late, stalled, pulled out during a read and a write, renumbered after a restart: passed"
