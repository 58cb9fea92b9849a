#!/usr/bin/env bash
# Drives the built Tarvex program like a person would, on a simulated device loaded by
# name: its help, version and usage error without a window or a device; start without the
# vendor library and without a device, and with a file but without a device; then read the
# device, write it back, save a file, exit. Runs under an X server (xvfb-run) and types with
# xdotool.
# Last, a SIGTERM to the running program, with a logging simulator.
# usage: program_test.sh <Tarvex executable> <folder of the simulated libTarvex.so>
#                        <logging simulated vendor library>
set -euo pipefail
program=$1
simulator=$2
logging=$3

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

# The logging simulator in a folder of its own, which writes a line for every call.
mkdir "$work/logging"
ln -s "$logging" "$work/logging/libTarvex.so"

# Help, the version and a usage error print and end with no display to open a window on and
# without a call to the vendor library.
# options <expected status> <argument>...: runs the program so; its output is in
# $work/stdout and $work/stderr.
options() {
    local expected=$1 status=0
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY TARVEX_TEST_LOG="$work/options-calls" \
        LD_LIBRARY_PATH="$work/logging" "$program" "$@" >"$work/stdout" 2>"$work/stderr" ||
        status=$?
    [ "$status" -eq "$expected" ] || fail "$* ended with status $status, not $expected: $(cat "$work/stderr")"
    [ ! -e "$work/options-calls" ] || fail "$* called the vendor library: $(cat "$work/options-calls")"
}
for option in --help -h; do
    options 0 "$option"
    head -n 1 "$work/stdout" | grep -qx 'usage: Tarvex \[-h\] \[-v\] \[FILE\]' ||
        fail "$option printed: $(cat "$work/stdout")"
    [ ! -s "$work/stderr" ] || fail "$option wrote to standard error: $(cat "$work/stderr")"
done
for option in --version -v; do
    options 0 "$option"
    grep -qxE 'Tarvex [0-9]+\.[0-9]+' "$work/stdout" || fail "$option printed: $(cat "$work/stdout")"
done
options 2 --bogus pedal.tvx
[ ! -s "$work/stdout" ] || fail "a usage error wrote to standard output: $(cat "$work/stdout")"
head -n 2 "$work/stderr" | tr '\n' '|' | grep -qx "Tarvex: unknown option '--bogus'|usage: Tarvex.*|" ||
    fail "a usage error said: $(cat "$work/stderr")"
options 2 one.tvx two.tvx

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

# With a file and without a device it shows the file and keeps searching: saved under
# another name, the file comes out as it went in.
cp "$work/initial.bin" "$work/pedal file.tvx"
TARVEX_SIM_DEVICES=none LD_LIBRARY_PATH="$simulator" "$program" "$work/pedal file.tvx" &
pid=$!
wait_window "Tarvex Configuration Utility" >/dev/null
sleep 1
program_alive || fail "the program ended with a file and without a device"
press "Tarvex Configuration Utility" ctrl+s
save_as "$work/from file.tvx"
wait_file "$work/from file.tvx"
cmp "$work/from file.tvx" "$work/initial.bin" || fail "the file saved is not the file opened"
press "Tarvex Configuration Utility" alt+f x
ends 0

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

# A desktop logging out sends SIGTERM: no question about the unsaved edit (a power-on delay
# chosen), the device handed back, a word on stderr, the status of SIGTERM.
TARVEX_TEST_LOG="$work/calls" TARVEX_SIM_DIR="$work/device" LD_LIBRARY_PATH="$work/logging" \
    "$program" 2>"$work/stderr" &
pid=$!
wait_window "Tarvex Configuration Utility"
press "Tarvex Configuration Utility" alt+o d End Return
sleep 0.5
kill -TERM "$pid"
ends 143
grep -vE '^(open|close)' "$work/calls" | tail -n 1 | grep -qx 'write 2000 1' ||
    fail "after SIGTERM the last exchange was $(tail -n 1 "$work/calls")"
grep -qx 'Tarvex: stopped by SIGTERM; the devices were handed back' "$work/stderr" ||
    fail "after SIGTERM the program said: $(cat "$work/stderr")"
echo "program test: help, version and usage error, start-up without library and device and with a file without device, read, write, save, exit and SIGTERM passed"
