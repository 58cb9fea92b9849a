#!/usr/bin/env bash
# In the guest: the restart tool on a Tarvex through the kernel: a USB reset through its
# usbfs node, and without usbfs its sysfs authorization taken away and given back; each time
# the device comes back and is read as before, and a device the hardware id does not name
# is left alone.
# usage: restart_test.sh <build folder>
set -uo pipefail
build=$1
. "$(dirname "$0")/guest_lib.sh"
cd "$(mktemp -d)" || exit 1
restart=$build/Tarvexrestart64

start_server --device 6148 --device 6149
attach 6148
attach 6149
"$tarvexctl" read before.bin >/dev/null || fail "the first read failed"

# restarted <count>: the first device saw that many restarts, the second none, and the
# first is back and reads as before.
restarts_are() {
    [ "$(state_of 6148 restarts)" = "$1" ]
}
restarted() {
    wait_for 20 restarts_are "$1" ||
        fail "$2: the device saw $(state_of 6148 restarts) restarts, not $1"
    [ "$(state_of 6149 restarts)" = 0 ] || fail "$2: the other Tarvex was restarted too"
    wait_for 20 hidraw_of 6148 || fail "$2: the device did not come back"
    wait_for 20 "$tarvexctl" read after.bin || fail "$2: no read after the restart"
    cmp -s before.bin after.bin || fail "$2: the device reads differently after its restart"
}

devnum=$(cat "$(usb_device_of 6148)/devnum")
"$restart" 'vid_04b4&pid_6148'
restarted 1 "reset through usbfs"
[ "$(cat "$(usb_device_of 6148)/devnum")" = "$devnum" ] ||
    fail "the reset through usbfs did not keep the device's number"

# Without usbfs only the device's authorization can restart it.
mount -t tmpfs -o mode=0755 no-usbfs /dev/bus/usb
"$restart" 'vid_04b4&pid_6148'
restarted 2 "authorization taken away and given back"
grep -qx 1 "$(usb_device_of 6148)/authorized" || fail "the device was left unauthorized"
umount /dev/bus/usb

"$restart" 'vid_04b4&pid_614a'
[ "$(state_of 6148 restarts)" = 2 ] || fail "a hardware id of no Tarvex restarted one"
echo "the restart tool: a reset through usbfs, authorization without it, the device back each time: passed"
