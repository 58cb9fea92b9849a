# shellcheck shell=bash
# What the tests in the guest share, sourced by them: the emulated Tarvex on the USB/IP bus,
# attached through the guest kernel's vhci-hcd, and checks of what reached it.
# Needs $build, the build folder whose programs and real-device library are tested.
guest_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
control_socket=/run/tarvex-usbip.sock
server=

# The kernel's last words on the bus come with a failure.
fail() {
    echo "guest test: $*" >&2
    dmesg | tail -n 25 >&2
    exit 1
}

# Both sides of the virtual bus and the HID drivers; udev, where a test starts it, would
# load the latter itself.
{ modprobe vhci-hcd && modprobe usbhid && modprobe hid-generic; } || fail "cannot load the USB modules"

stop_server() {
    [ -z "$server" ] && return
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    server=
}
trap stop_server EXIT

# start_server <server options...>: the emulated devices, served on 127.0.0.1.
start_server() {
    rm -f /run/tarvex-usbip.ready
    /usr/bin/python3 "$guest_dir/tarvex_usbip.py" --verbose --control "$control_socket" \
        --ready-file /run/tarvex-usbip.ready "$@" &
    server=$!
    for _ in $(seq 100); do
        [ -s /run/tarvex-usbip.ready ] && return
        kill -0 "$server" 2>/dev/null || fail "the device server ended"
        sleep 0.1
    done
    fail "the device server did not start"
}

# control <command...>: the server's answer on its control socket, by a client of a few
# lines: the server's own client loads the whole server first, most of a second in the guest.
control() {
    /usr/bin/python3 -S -c 'import socket, sys
with socket.socket(socket.AF_UNIX) as server:
    server.connect(sys.argv[1])
    server.sendall(sys.argv[2].encode() + b"\n")
    answer = server.makefile().readline().rstrip("\n")
print(answer)
sys.exit(not answer or answer.startswith("error: "))' "$control_socket" "$*"
}

# read_state [product id]: the device's state (device 1 without one), from one answer of
# the server, in claim, exchanges, restarts, memory (as hexadecimal digits) and attached.
# shellcheck disable=SC2034 # the values are for the tests that source this
read_state() {
    local json
    json=$(control state "${1:-6148}") || fail "the server gives no state: $json"
    [[ $json =~ \"claim\":\ (-?[0-9]+) ]] || fail "no claim byte in $json"
    claim=${BASH_REMATCH[1]}
    [[ $json =~ \"exchanges\":\ ([0-9]+) ]] || fail "no exchanges in $json"
    exchanges=${BASH_REMATCH[1]}
    [[ $json =~ \"restarts\":\ ([0-9]+) ]] || fail "no restarts in $json"
    restarts=${BASH_REMATCH[1]}
    [[ $json =~ \"memory\":\ \"([0-9a-f]{1024})\" ]] || fail "no memory in $json"
    memory=${BASH_REMATCH[1]}
    [[ $json =~ \"attached\":\ (true|false) ]] || fail "no attachment in $json"
    attached=${BASH_REMATCH[1]}
}

# state_of <product id> <claim|exchanges|restarts|memory|attached>: one value of it.
state_of() {
    read_state "$1"
    echo "${!2}"
}

# expect <status> <command...>: runs it, its output in out and err, and checks its status.
expect() {
    local wanted=$1 status=0
    shift
    "$@" >out 2>err || status=$?
    [ "$status" -eq "$wanted" ] || fail "$* ended with $status, not $wanted: $(cat out err)"
}

# hidraw_of <product id>: the vendor-defined interface's hidraw node, if it is there.
hidraw_of() {
    local node
    for node in /sys/class/hidraw/hidraw*; do
        [ -e "$node" ] || continue
        case $(basename "$(readlink -f "$node/device")") in
        *:04B4:"${1^^}".*)
            # The vendor-defined interface's report descriptor starts with its usage page.
            if od -An -tx1 -N3 "$node/device/report_descriptor" | grep -q '06 00 ff'; then
                echo "/dev/$(basename "$node")"
                return 0
            fi
            ;;
        esac
    done
    return 1
}

# wait_for <seconds> <command...>: until the command succeeds, or the time is up.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# attach <product id>: plugs the device in, as a real plug would, and waits for its node.
attach() {
    local busid=1-1
    [ "$1" = 6149 ] && busid=1-2
    usbip attach -r 127.0.0.1 -b "$busid" || fail "usbip attach $busid failed"
    wait_for 20 hidraw_of "$1" || fail "no hidraw node for 04b4:$1"
    wait_for 20 test -e "$(hidraw_of "$1")" || fail "$(hidraw_of "$1") did not appear"
}

unplugged() {
    ! hidraw_of "$1"
}

# detach <product id>: pulls the device out.
detach() {
    local port
    port=$(usbip port 2>/dev/null | awk -v id="04b4:$1" '
        /^Port/ { port = $2; sub(":", "", port) }
        index($0, id) { print port + 0; exit }')
    [ -n "$port" ] || fail "04b4:$1 is not attached"
    usbip detach -p "$port" >/dev/null || fail "usbip detach -p $port failed"
    wait_for 20 unplugged "$1" || fail "04b4:$1 is still there after its detach"
}

# usb_device_of <product id>: the device's folder in sysfs, while it is on the bus.
usb_device_of() {
    local device
    for device in /sys/bus/usb/devices/*; do
        [ "$(cat "$device/idVendor" 2>/dev/null)" = 04b4 ] &&
            [ "$(cat "$device/idProduct")" = "$1" ] && echo "$device" && return 0
    done
    return 1
}

# memory_of <product id>: the device's memory, as hexadecimal digits.
memory_of() {
    state_of "$1" memory
}

hex_of() {
    od -An -v -tx1 "$1" | tr -d ' \n'
}

# shellcheck disable=SC2034,SC2154 # $build is the sourcing test's, $tarvexctl is for it
tarvexctl=$build/tarvexctl
