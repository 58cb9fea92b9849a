#!/usr/bin/env bash
# Drives the built Tarvex program like a person would, on a simulated device loaded by
# name: start without the vendor library and without a device, then read the device,
# write it back, save a file, exit. Runs under an X server
# (xvfb-run) and types with xdotool.
# usage: program_test.sh <Tarvex executable> <folder of the simulated libTarvex.so>
set -euo pipefail
program=$1
simulator=$2

. "$(dirname "$0")/driver.sh"
# Other tests run programs meanwhile: the device locks are in a folder of this one's own.
begin_work
mkdir "$work/device"
device_memory "$work/device/6148.bin"
cp "$work/device/6148.bin" "$work/initial.bin"

# ends <expected status>: waits for the program and checks how it ended.
ends() {
    local status=0
    wait "$pid" || status=$?
    pid=
    [ "$status" -eq "$1" ] || fail "the program ended with status $status, not $1"
}

# Without its vendor library the program names the missing file and ends; one in the
# current folder is not its own, not even through the empty entries of LD_LIBRARY_PATH. A
# copy alone in a folder, since the real-device library sits beside the built program.
mkdir "$work/alone" "$work/current"
cp "$program" "$work/alone/"
cp "$simulator/libTarvex.so" "$work/current/"
(cd "$work/current" && exec env LD_LIBRARY_PATH=":$work/alone:" ../alone/"$(basename "$program")") &
pid=$!
dismiss "Tarvex" Return
ends 1
xdotool search --name "^Tarvex Configuration Utility\$" >/dev/null &&
    fail "the main window was shown without a vendor library"

# Without a device it says so and ends without showing the main window.
TARVEX_SIM_DEVICES=none LD_LIBRARY_PATH="$simulator" "$program" &
pid=$!
dismiss "Tarvex" Return
ends 0
xdotool search --name "^Tarvex Configuration Utility\$" >/dev/null &&
    fail "the main window was shown without a device"

TARVEX_SIM_DIR="$work/device" TARVEX_SIM_LEVELS=10,20,30,40,50,60 \
    LD_LIBRARY_PATH="$simulator" "$program" &
pid=$!

press "Tarvex Configuration Utility" ctrl+r
dismiss "Tarvex" Return
press "Tarvex Configuration Utility" ctrl+w
dismiss "Tarvex" Return
press "Tarvex Configuration Utility" ctrl+s
save_as "$work/saved.tvx"
wait_file "$work/saved.tvx"
press "Tarvex Configuration Utility" alt+f x
ends 0
check_read_write_save "$work/device/6148.bin" "$work/initial.bin" "$work/saved.tvx"
echo "program test: start-up without library and device, read, write, save and exit passed"
