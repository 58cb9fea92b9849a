#!/usr/bin/env bash
# In the guest: the Windows build under Wine with its real-device library, whose hidapi
# reaches the emulated Tarvex through Wine's HID bus over the kernel's hidraw, on one
# descriptor shape. tarvexctl.exe lists the device, reads its memory, writes a changed
# configuration, which lands with the marker and is followed by the restart tool's run, and
# watches levels set on the device; then the configurator, on an X server of its own, takes
# the device into use, polls it, and at File > Exit ends and hands the device back.
# usage: windows_test.sh <mingw build folder> <WINEPATH of the Qt and MinGW runtime DLLs> <shape>
set -uo pipefail
build=$1 wine_path=$2 shape=$3
. "$(dirname "$0")/guest_lib.sh"
. "$(dirname "$0")/../e2e/driver.sh"
main_title="Tarvex Configuration Utility"
pid=
xvfb=
work=$(mktemp -d)

finish() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    wineserver -k 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    stop_server
}
trap finish EXIT

fail() {
    echo "windows_test.sh ($shape): $*" >&2
    local log
    for log in monitor program; do
        [ -s "$work/$log.log" ] && sed "s/^/  $log: /" "$work/$log.log" >&2
    done
    exit 1
}

# within <seconds> <what> <command...>: waits until the command succeeds.
within() {
    local deadline=$((SECONDS + $1)) what=$2
    shift 2
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "not within $1 s: $what"
        sleep 0.2
    done
}

claim_is() {
    read_state
    [ "$claim" -eq "$1" ]
}

exchanged_past() {
    read_state
    [ "$exchanges" -gt "$1" ]
}

# on_wine_path <DLL>: the DLL in the first folder of the WINEPATH that holds it.
on_wine_path() {
    local folder
    local -a folders
    IFS=';' read -ra folders <<<"$wine_path"
    for folder in "${folders[@]}"; do
        # Z: is Wine's drive for the root of the file system.
        folder=${folder//\\//}
        folder=${folder#[Zz]:}
        [ -f "$folder/$1" ] && echo "$folder/$1" && return 0
    done
    fail "no $1 on the WINEPATH $wine_path"
}

# The programs and every DLL of ours and of others that they load, in one folder in the
# guest's memory, as the Windows package lays them out: the real-device library takes the
# runtime DLLs from beside it only. Wine reads each section of a DLL in one read, which the
# guest's shared file system cuts short at a message's size (about 500 KB), leaving the rest
# of the code zero: copies, read in pieces, load whole.
programs=$work/programs
mkdir -p "$programs/platforms" "$programs/styles"
cp "$build/Tarvex.exe" "$build/tarvexctl.exe" "$build/Tarvex.dll" "$build/Tarvexrestart64.exe" \
    "$programs/" || fail "the build lacks a program"
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll Qt6Core.dll Qt6Gui.dll \
    Qt6Widgets.dll; do
    found=$(on_wine_path "$dll") || exit 1
    cp "$found" "$programs/" || fail "cannot copy $found"
done
# Qt's plugins, beside the program, where Qt looks too.
qt_plugins=$(dirname "$(on_wine_path Qt6Core.dll)")/../plugins
{ cp "$qt_plugins/platforms/qwindows.dll" "$programs/platforms/" &&
    cp "$qt_plugins/styles/qwindowsvistastyle.dll" "$programs/styles/"; } ||
    fail "Qt's plugins are not in $qt_plugins"

# The mingw suite's Wine prefix, changed in a layer in memory: a new one takes minutes here.
# Wine's HID bus lists hidraw devices only with its SDL bus off, which it reads at start.
if [ ! -f "$build/wineprefix/system.reg" ]; then
    echo "windows_test.sh: skipped: no Wine prefix in $build/wineprefix, which the mingw suite's wine_prefix test makes with scripts/test's WINEPREFIX"
    exit 77
fi
mkdir "$work/prefix" "$work/prefix-changes" "$work/prefix-work"
mount -t overlay -o "lowerdir=$build/wineprefix,upperdir=$work/prefix-changes,workdir=$work/prefix-work" \
    tarvex-prefix "$work/prefix" || fail "cannot layer the Wine prefix"
# The bus's key as the registry file spells it, and the value after it.
bus_key='[System\\CurrentControlSet\\Services\\winebus]'
grep -qF "$bus_key" "$work/prefix/system.reg" || fail "the prefix has no key of Wine's HID bus"
{ bus_key=$bus_key awk '{ print } index($0, ENVIRON["bus_key"]) == 1 { print "\"Enable SDL\"=dword:00000000" }' \
    "$work/prefix/system.reg" >"$work/system.reg" && cp "$work/system.reg" "$work/prefix/system.reg"; } ||
    fail "cannot turn Wine's SDL bus off"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINEPATH

Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
within 30 "Xvfb starts" test -s "$work/display"
DISPLAY=":$(cat "$work/display")"
export DISPLAY

start_server --device 6148 --shape "$shape"
attach 6148
# One Wine server for every program of the test, with Wine's services and its HID bus, which
# lists the hidraw devices there are when it starts.
wineserver -p || fail "the Wine server did not start"

# tarvexctl <expected status> <arguments...>: tarvexctl.exe under Wine, in the work folder;
# its output, without Windows line ends, in out and err.
tarvexctl() {
    local wanted=$1 status=0
    shift
    (cd "$work" && wine "$programs/tarvexctl.exe" "$@") >"$work/out.raw" 2>"$work/err.raw" ||
        status=$?
    tr -d '\r' <"$work/out.raw" >"$work/out"
    tr -d '\r' <"$work/err.raw" >"$work/err"
    [ "$status" -eq "$wanted" ] ||
        fail "tarvexctl $* ended with $status, not $wanted: $(cat "$work/out" "$work/err")"
}

# What Wine's HID bus made of the device, to tell a device Wine lacks from one the library
# does not find.
wine_hid_devices() {
    wine reg query 'HKLM\System\CurrentControlSet\Enum\HID' 2>&1 | tr -d '\r' | grep -i 'vid_04b4'
}
tarvexctl 0 list
[ "$(cat "$work/out")" = "$(printf 'device 1  0x6148  present\ndevice 2  0x6149  absent')" ] ||
    fail "list: $(cat "$work/out"); Wine's HID devices of the vendor: $(wine_hid_devices)"

# The file holds the configuration: every byte but the marker, which the device keeps.
tarvexctl 0 read read.bin
read_state
[ "$(hex_of "$work/read.bin" | head -c 1020)" = "${memory:0:1020}" ] || fail "read: not the device's memory"
[ "$claim" -eq 1 ] || fail "read: the device was not handed back (claim byte $claim)"

# A change to channel 5's steps and one to channel 1's first key land with the marker. The
# write ends with the restart tool's run, which finds the device among the USB devices; Wine's
# device installer takes no parameters for the restart (a stub), so through Wine nothing
# restarts and the device stays on the bus.
cp "$work/read.bin" "$work/changed.bin"
printf '\x05' | dd of="$work/changed.bin" bs=1 seek=384 conv=notrunc status=none
printf '\x1e' | dd of="$work/changed.bin" bs=1 seek=0 conv=notrunc status=none
tarvexctl 0 write changed.bin
read_state
[ "${memory:0:1020}" = "$(hex_of "$work/changed.bin" | head -c 1020)" ] ||
    fail "write: the device's memory is not the file"
[ "${memory:1020:4}" = 5458 ] || fail "write: the marker is ${memory:1020:4}"
hidraw_of 6148 >/dev/null || fail "write: the device left the bus"

control levels 6148 10 20 30 40 50 60 >/dev/null
(cd "$work" && exec wine "$programs/tarvexctl.exe" monitor --range) >"$work/monitor.log" 2>&1 &
monitor=$!
levels_shown() {
    tr -d '\r' <"$work/monitor.log" | grep -qx "Levels: $*"
}
within 30 "monitor shows the levels set" levels_shown 10 20 30 40 50 60
control levels 6148 11 21 31 41 51 61 >/dev/null
within 30 "monitor shows the levels changed" levels_shown 11 21 31 41 51 61
# Under Wine the interrupt reaches the tool as the console's Ctrl+C.
kill -INT "$monitor"
status=0
wait "$monitor" || status=$?
tr -d '\r' <"$work/monitor.log" >"$work/monitor"
[ "$status" -eq 0 ] || fail "monitor ended with $status: $(cat "$work/monitor")"
grep -qx 'Channel 6: lowest 60, highest 61' "$work/monitor" || fail "monitor --range: $(cat "$work/monitor")"
read_state
[ "$claim" -eq 1 ] || fail "monitor: the device was not handed back (claim byte $claim)"

# The configurator relaunches itself with administrator rights, which Wine grants without
# asking; the copy it started is the program, so its processes are followed by name.
program_alive() {
    pgrep -f 'Tarvex\.exe' >/dev/null
}
program_gone() {
    ! program_alive
}
(cd "$programs" && exec wine Tarvex.exe) >"$work/program.log" 2>&1 &
pid=$!
within 90 "the configurator takes the device into use" claim_is 0
pgrep -f 'Tarvex\.exe admin$' >/dev/null || fail "the configurator runs without its elevated copy"
# Two exchanges a poll: forty more are polls, not the claim alone.
within 30 "the configurator polls the device" exchanged_past $((exchanges + 40))
press "$main_title" alt+f x
within 30 "the configurator ends at File > Exit" program_gone
pid=
read_state
[ "$claim" -eq 1 ] || fail "the configurator did not hand the device back at its exit (claim byte $claim)"
echo "Windows build under Wine on the $shape shape: list, read, write, monitor and the configurator passed"
