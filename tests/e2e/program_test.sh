#!/usr/bin/env bash
# Drives the built Tarvex program like a person would, on a simulated device loaded by
# name: start without the vendor library and without a device, then read the device,
# write it back, save a file, exit. Runs under an X server
# (xvfb-run) and types with xdotool.
# usage: program_test.sh <Tarvex executable> <folder of the simulated libTarvex.so>
set -euo pipefail
program=$1
simulator=$2

work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "program test: $*" >&2
    exit 1
}

# put <file> <offset> <byte>...
put() {
    local file=$1 offset=$2
    shift 2
    for byte in "$@"; do
        printf "\\x$(printf %02x "$byte")" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
        offset=$((offset + 1))
    done
}

# The device holds the default configuration with Ctrl+A on channel 1's first step and a
# 3-second power-on delay, and no marker, so that only a complete write sets it.
mkdir "$work/device"
head -c 512 /dev/zero >"$work/device/6148.bin"
for c in 0 1 2 3 4 5; do
    put "$work/device/6148.bin" $((80 * c + 64)) 3 4 0 1 0 $((0x30 + c))
done
put "$work/device/6148.bin" 0 1 4
put "$work/device/6148.bin" 508 3
cp "$work/device/6148.bin" "$work/initial.bin"

wait_window() {
    local title=$1
    for _ in $(seq 150); do
        if window=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1) &&
            [ -n "$window" ]; then
            echo "$window"
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for \"$title\""
        sleep 0.1
    done
    fail "no window \"$title\""
}

# press <window title> <keys>...: focuses the window and types.
press() {
    local window
    window=$(wait_window "$1")
    shift
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers "$@"
}

# ends <expected status>: waits for the program and checks how it ended.
ends() {
    local status=0
    wait "$pid" || status=$?
    pid=
    [ "$status" -eq "$1" ] || fail "the program ended with status $status, not $1"
}

# Without its vendor library the program names the missing file and ends; one in the
# current folder is not its own. A copy alone in a folder, since the real-device library
# sits beside the built program.
mkdir "$work/alone" "$work/current"
cp "$program" "$work/alone/"
cp "$simulator/libTarvex.so" "$work/current/"
(cd "$work/current" && exec env LD_LIBRARY_PATH="$work/alone" ../alone/"$(basename "$program")") &
pid=$!
press "Tarvex" Return
ends 1
xdotool search --name "^Tarvex Configuration Utility\$" >/dev/null &&
    fail "the main window was shown without a vendor library"

# Without a device it says so and ends without showing the main window.
TARVEX_SIM_DEVICES=none LD_LIBRARY_PATH="$simulator" "$program" &
pid=$!
press "Tarvex" Return
ends 0
xdotool search --name "^Tarvex Configuration Utility\$" >/dev/null &&
    fail "the main window was shown without a device"

TARVEX_SIM_DIR="$work/device" TARVEX_SIM_LEVELS=10,20,30,40,50,60 \
    LD_LIBRARY_PATH="$simulator" "$program" &
pid=$!

press "Tarvex Configuration Utility" ctrl+r
press "Tarvex" Return
press "Tarvex Configuration Utility" ctrl+w
press "Tarvex" Return
press "Tarvex Configuration Utility" ctrl+s
window=$(wait_window "Save File")
xdotool windowfocus --sync "$window"
xdotool type --delay 5 "$work/saved.tvx"
xdotool key Return
for _ in $(seq 50); do
    [ -f "$work/saved.tvx" ] && break
    sleep 0.1
done
press "Tarvex Configuration Utility" alt+f x
ends 0

# The file holds what was read; the device holds it too, now with the marker of a write.
[ -f "$work/saved.tvx" ] || fail "no file was saved"
cmp "$work/saved.tvx" "$work/initial.bin" || fail "the saved file is not the configuration read"
cmp -n 510 "$work/device/6148.bin" "$work/initial.bin" || fail "the device lost its configuration"
marker=$(od -An -tx1 -j510 -N2 "$work/device/6148.bin" | tr -d ' ')
[ "$marker" = "5458" ] || fail "the device holds no complete write (marker $marker)"
echo "program test: start-up without library and device, read, write, save and exit passed"
