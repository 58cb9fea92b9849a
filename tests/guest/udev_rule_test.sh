#!/usr/bin/env bash
# In the guest, with udev: a plain user and the Tarvex's device nodes. Without the rule the
# user is told that the device is there but may not be opened, and to install the rule; with
# it, the user active at the seat gets the Tarvex's hidraw and usbfs nodes, and no other
# node, and reads the device; a user who is not the one at the seat is told so. logind needs
# systemd as the first process, which the guest does not run: the seat's state, which the
# rules' uaccess step reads from /run/systemd/seats, is written here as logind writes it.
# usage: udev_rule_test.sh <build folder> <the udev rule>
set -uo pipefail
build=$1 rule=$2
. "$(dirname "$0")/guest_lib.sh"
cd "$(mktemp -d)" || exit 1

user=4242
useradd -u "$user" -U -m tarvex-owner || fail "cannot add the user"
# shellcheck disable=SC2174 # only the user's own folder is private
mkdir -p -m 700 "/run/user/$user" && chown "$user:$user" "/run/user/$user" .
# as_user <command...>: as the plain user, its output in out and err.
as_user() {
    setpriv --reuid="$user" --regid="$user" --init-groups \
        env HOME=/home/tarvex-owner XDG_RUNTIME_DIR="/run/user/$user" "$@" >out 2>err
}
# seat_user <uid>: that user's session is the active one at seat0.
seat_user() {
    mkdir -p /run/systemd/seats
    printf 'IS_SEAT0=1\nCAN_MULTI_SESSION=1\nACTIVE=c1\nACTIVE_UID=%s\nSESSIONS=c1\nUIDS=%s\n' \
        "$1" "$1" >/run/systemd/seats/seat0
}

seat_user "$user"
/lib/systemd/systemd-udevd --daemon || fail "udevd did not start"
udevadm trigger --action=add && udevadm settle

start_server --device 6148 --shape keyboard+vendor
attach 6148
udevadm settle
as_user "$tarvexctl" list || fail "list: $(cat err)"
grep -qxF 'device 1  0x6148  no access (install the udev rule 70-tarvex.rules, then unplug and replug the Tarvex)' out ||
    fail "list without the rule: $(cat out)"

# The nodes the user may open: with the rule, the Tarvex's three (its keyboard's and its
# vendor-defined interface's hidraw nodes, its usbfs node) come to those that the system's
# own rules give the user at the seat.
granted() {
    local node
    for node in /dev/hidraw* /dev/bus/usb/*/* /dev/input/* /dev/*; do
        [ -c "$node" ] && getfacl -cn "$node" 2>/dev/null | grep -q "^user:$user:rw" && echo "$node"
    done | sort -u
}
without_rule=$(granted)

# The rule, then the device plugged in anew, as a user who installs it does.
cp "$rule" /etc/udev/rules.d/70-tarvex.rules
udevadm control --reload
detach 6148
attach 6148
udevadm settle
as_user "$tarvexctl" list || fail "list: $(cat err)"
grep -qx 'device 1  0x6148  present' out || fail "list with the rule: $(cat out)"
as_user "$tarvexctl" read read.bin || fail "read as the user at the seat: $(cat err)"
tarvex=$(usb_device_of 6148)
expected=$({
    echo "$without_rule"
    for node in "$tarvex"/*/*/hidraw/hidraw*; do echo "/dev/$(basename "$node")"; done
    printf '/dev/bus/usb/%03d/%03d\n' "$(cat "$tarvex/busnum")" "$(cat "$tarvex/devnum")"
} | grep . | sort -u)
[ "$(echo "$expected" | grep -c '^/dev/hidraw\|^/dev/bus/usb')" = 3 ] ||
    fail "the Tarvex's nodes: $expected"
[ "$(granted)" = "$expected" ] ||
    fail "the user may open $(granted | paste -sd ' '), not $(paste -sd ' ' <<<"$expected")"

# Another user's session is the active one: the rule's access goes to that user.
seat_user 4343
udevadm trigger --action=change --subsystem-match=usb --subsystem-match=hidraw && udevadm settle
as_user "$tarvexctl" list || fail "list: $(cat err)"
grep -qxF "device 1  0x6148  no access (the udev rule gives it only to a user logged in at this computer's seat, not over ssh or through su or cron)" out ||
    fail "list away from the seat: $(cat out)"
echo "the udev rule: no access without it, the Tarvex's nodes only to the user at the seat with it: passed"
