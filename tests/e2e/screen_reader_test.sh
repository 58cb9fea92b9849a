#!/usr/bin/env bash
# What a screen reader user hears: Debian's Orca on the session bus and accessibility bus of
# this test (dbus-run-session starts the first), under a window manager, its speech taken from
# its debug file with the voice itself off. The program, on a simulated device with moving
# levels, is driven by keyboard alone; after each step the words it must bring follow, in
# order, and nothing at all is said while the window is left alone.
# usage: screen_reader_test.sh <Tarvex executable> <folder of the simulated libTarvex.so>
set -euo pipefail
program=$1
simulator=$2
here=$(dirname "$0")

. "$here/driver.sh"
begin_work
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
helpers=()
end_screen_reader_work() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    [ "${#helpers[@]}" -eq 0 ] || kill "${helpers[@]}" 2>/dev/null || true
    end_work
}
trap end_screen_reader_work EXIT

# Orca's own settings for this run: no voice, no braille, no sounds; the rest its defaults.
mkdir -p "$XDG_DATA_HOME/orca"
cat >"$XDG_DATA_HOME/orca/user-settings.conf" <<'SETTINGS'
{"general": {"enableSpeech": false, "enableBraille": false, "enableSound": false},
 "profiles": {"default": {"profile": ["Default", "default"], "pronunciations": {},
                          "keybindings": {}}},
 "pronunciations": {}, "keybindings": {}}
SETTINGS

openbox --sm-disable >/dev/null 2>&1 &
helpers+=($!)
# Orca will not start beside any other of this user's, found with pgrep, not even one on
# another display and bus (the user's own, another run of this test): this one, on buses and
# a display of its own, disturbs none, and is given a pgrep that finds none.
mkdir "$work/bin"
printf '#!/bin/sh
exit 1
' >"$work/bin/pgrep"
chmod +x "$work/bin/pgrep"
PATH="$work/bin:$PATH" orca --debug-file="$work/orca.log" >"$work/orca.out" 2>&1 &
orca_pid=$!
helpers+=("$orca_pid")
# Listening once it is on the accessibility bus itself.
/usr/bin/python3 - <<'WAIT' || fail "Orca did not start: $(tail -n 5 "$work/orca.out")"
import time
import pyatspi
end = time.time() + 60
while time.time() < end:
    if any(app is not None and app.name == "orca" for app in pyatspi.Registry.getDesktop(0)):
        time.sleep(1)
        raise SystemExit(0)
    time.sleep(0.2)
raise SystemExit(1)
WAIT

# heard <phrase>...: what the keys that follow must make Orca say, in this order, after what
# earlier steps made it say.
heard() {
    {
        date +%H:%M:%S.%N | tr '\n' '\t'
        printf 'heard'
        printf '\t%s' "$@"
        echo
    } >>"$work/expected"
}

# quiet <seconds>: nothing at all is said for that long.
quiet() {
    printf '%s\tquiet\t%s\n' "$(date +%H:%M:%S.%N)" "$1" >>"$work/expected"
    sleep "$1"
}

main="Tarvex Configuration Utility"
settings="$main - Channel 2 Settings"
picker="Select a key"

# Without a device: the start-up message, and the program ends on Enter.
TARVEX_SIM_DEVICES=none LD_LIBRARY_PATH="$simulator" "$program" &
pid=$!
heard "alert Tarvex." "No Tarvex devices detected ! Click the OK button below, plug the Tarvex \
into the USB Port, and restart the program."
dismiss "Tarvex" Return
timeout 20 tail --pid="$pid" -f /dev/null || fail "the program did not end after its message"
pid=

heard "$main frame." "Channel 1 settings push button."
TARVEX_SIM_LEVELS=moving LD_LIBRARY_PATH="$simulator" "$program" &
pid=$!
wait_window "$main" >/dev/null
sleep 2
quiet 10

heard "Channel 2 settings push button."
press "$main" Tab
sleep 1.5
heard "$settings dialog." "Enabled check box checked."
press "$main" Return
wait_window "$settings" >/dev/null
sleep 1.5
heard "Number of steps combo box." "8."
press "$settings" Tab
sleep 1.5
heard "16."
press "$settings" Down
sleep 1.5
heard "8."
press "$settings" Up
sleep 1.5
heard "Hysteresis combo box." "Medium."
press "$settings" Tab
sleep 1.5
heard "High."
press "$settings" Down
sleep 1.5
# Cancel: the focus is back on the button that opened the window.
heard "$main frame." "Channel 2 settings push button."
dismiss "$settings" Escape
sleep 1.5

# Orca keeps the keypad's Enter for itself.
heard "$settings dialog."
press "$main" Return
wait_window "$settings" >/dev/null
sleep 1.5
# The graph comes after the last list, before OK and Cancel.
heard "Channel 2 steps." "Step 1 of 8: Not Used."
press "$settings" shift+Tab shift+Tab shift+Tab
sleep 1.5
heard "Step 2 of 8: Not Used." "Levels 32 to 63."
press "$settings" Up
sleep 1.5
heard "Select a key dialog Channel 2, step 2 of 8." "Not Used push button."
press "$settings" Return
wait_window "$picker" >/dev/null
sleep 1.5
heard "B push button."
press "$picker" b
sleep 1.5
# Space lies under B. The picker closes: the step is heard with its new key.
heard "Space push button."
press "$picker" Down
sleep 1.5
heard "$settings dialog." "Step 2 of 8: Space."
dismiss "$picker" Return
sleep 1.5
heard "OK push button."
press "$settings" Tab
sleep 1.5
heard "$main frame." "Channel 2 settings push button."
dismiss "$settings" Return
sleep 1.5

# The menus, by keyboard.
heard "New."
press "$main" alt+f
sleep 1.5
heard "Open."
press "$main" Down
sleep 1.5
heard "Channel 2 settings push button."
press "$main" Escape Escape
sleep 1.5

# A transfer's message; then the focus is back where it was.
heard "alert Tarvex." "The configuration was successfully saved to the device."
press "$main" ctrl+w
wait_window "Tarvex" >/dev/null
sleep 1.5
heard "Channel 2 settings push button."
dismiss "Tarvex" Return
sleep 1.5
quiet 5

# The question on leaving a changed configuration.
heard "alert Tarvex Configuration Utility." \
    "The current configuration has changed. Do you want to save the changes?"
press "$main" alt+f
sleep 1
press "$main" x
sleep 1.5
# The question has the main window's title, and the focus.
xdotool key --clearmodifiers n
timeout 20 tail --pid="$pid" -f /dev/null || fail "the program did not end"
wait "$pid" || fail "the program ended with status $?"
pid=

# Orca writes its debug file in blocks. When its shutdown hangs, its own watchdog ends it
# with SIGKILL and the last block is lost; the many events of the program's ending have
# pushed what it said before them into the file by then.
kill "$orca_pid"
timeout 20 tail --pid="$orca_pid" -f /dev/null || fail "Orca did not end"
wait "$orca_pid" 2>/dev/null || true
/usr/bin/python3 "$here/screen_reader_check.py" "$work/expected" "$work/orca.log"
