#!/usr/bin/env bash
# A whole edit by keyboard alone, through the built program's windows with X key events and
# no pointer: read the device, open channel 3's settings, give its steps keys in the key
# picker (Ctrl+Shift+Tab, Space, Esc, and Not Used in place of a key), OK, copy channel 3 to
# channels 4 and 5 from the Menu key's context menus, undo the second paste with Ctrl+Z,
# save; the saved bytes are what those choices give. Runs under an X server (xvfb-run) and
# types with xdotool.
# usage: keyboard_test.sh <Tarvex executable> <folder of the simulated libTarvex.so>
set -euo pipefail
program=$1
simulator=$2

. "$(dirname "$0")/driver.sh"
begin_work
mkdir "$work/device"
device_memory "$work/device/6148.bin"
# Channel 3's first step sends B, which the edit takes away again.
put "$work/device/6148.bin" 160 0 5

main="Tarvex Configuration Utility"
settings="$main - Channel 3 Settings"
picker="Select a key"

# in_picker <keys>...: types in the picker once it has put the focus on the step's key, a
# tenth of a second after it shows (longer under the sanitizers and a busy machine).
in_picker() {
    wait_window "$picker" >/dev/null
    sleep 0.8
    press "$picker" "$@"
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name "^$picker\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "the picker stays open"
}

TARVEX_SIM_DIR="$work/device" TARVEX_SIM_LEVELS=10,20,30,40,50,60 \
    LD_LIBRARY_PATH="$simulator" "$program" &
pid=$!

press "$main" ctrl+r
dismiss "Tarvex" Return
# The focus starts on channel 1's Settings button.
press "$main" Tab Tab space
# The settings window starts at its first control; the graph comes after the last list,
# before OK and Cancel.
press "$settings" shift+Tab shift+Tab shift+Tab
# Step 2: Ctrl+Shift+Tab. Down from the bottom row of keys reaches the boxes, Alt first.
press "$settings" Up Return
in_picker q Down Down Down Down Down space Down space q Left Return
# Step 3: Space, under B.
press "$settings" Up Return
in_picker b Down Return
# Step 4: Esc, the first key of the top row.
press "$settings" Up Return
in_picker q Up Up Home Return
# Step 1: Not Used, the last key of the top row.
press "$settings" Home Return
in_picker F12 End Return
press "$settings" Tab space
for _ in $(seq 50); do
    xdotool search --onlyvisible --name "^$settings\$" >/dev/null 2>&1 || break
    sleep 0.1
done

# program_windows: how many windows of the program are shown; a menu is one of them.
program_windows() {
    xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l
}
# in_menu <keys>...: types in the context menu that the Menu key opens on the focused
# Settings button once it has shown, and waits until it has gone (a busy machine, or the
# sanitizers, can take a second to show it).
in_menu() {
    local before
    before=$(program_windows)
    press "$main" Menu
    for _ in $(seq 100); do
        [ "$(program_windows)" -gt "$before" ] && break
        sleep 0.1
    done
    [ "$(program_windows)" -gt "$before" ] || fail "no context menu on the Menu key"
    # It takes the keyboard as it shows.
    sleep 0.2
    xdotool key --clearmodifiers "$@"
    for _ in $(seq 100); do
        [ "$(program_windows)" -le "$before" ] && return 0
        sleep 0.1
    done
    fail "the context menu stays open after $*"
}
# The focus is back on channel 3's Settings button; its menu opens on "Copy Channel 3
# Settings".
in_menu Return
press "$main" Tab
in_menu Down Return
press "$main" Tab
in_menu Down Return
press "$main" ctrl+z

press "$main" ctrl+s
save_as "$work/saved.tvx"
wait_file "$work/saved.tvx"
press "$main" alt+f x
wait "$pid" || fail "the program ended with status $?"
pid=

# The device's configuration with channel 3's first four steps as chosen: Not Used,
# Ctrl+Shift+Tab, Space, Esc (a modifier byte and a key code each), and channel 4 the same,
# axis too; channel 5's paste is undone.
cp "$work/device/6148.bin" "$work/expected.bin"
put "$work/expected.bin" 160 0 0 3 43 0 44 0 41
dd if="$work/expected.bin" of="$work/expected.bin" bs=1 skip=160 seek=240 count=80 \
    conv=notrunc status=none
cmp -n 510 "$work/saved.tvx" "$work/expected.bin" ||
    fail "the saved channel 3 holds $(od -An -tu1 -j160 -N8 "$work/saved.tvx")"
echo "keyboard test: a whole edit by keyboard alone passed"
