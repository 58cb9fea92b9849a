#!/usr/bin/env bash
# Tarvex.exe under Wine at the system scales of 125, 150 and 200 % (LogPixels 120, 144 and
# 192) on a 1366 x 768 screen, the most common laptop screen: the main and the settings
# window open and lie on the screen, title bars included, and the graph tests pass at the
# scale the system gives.
# usage: windows_display_scale_test.sh <wine> <Tarvex.exe> <simulated Tarvex.dll>
#                                      <display_scale_tests.exe>
set -euo pipefail
wine=$1
program=$2
simulator=$3
graphs=$4

. "$(dirname "$0")/driver.sh"
begin_work
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The program runs on in Wine's own processes after the one started here ends.
program_alive() {
    pgrep -f 'Tarvex\.exe' >/dev/null
}
trap end_wine_work EXIT
"$(dirname "$0")/../wine_prefix.sh" "$wine"
mkdir "$work/program"
cp "$program" "$simulator" "$work/program/"
screen=$(xwininfo -root)
screen_width=$(sed -n 's/^ *Width: //p' <<<"$screen")
screen_height=$(sed -n 's/^ *Height: //p' <<<"$screen")

# on_screen <window> <what>: the window, frame and title bar included, lies on the screen.
on_screen() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    { [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$screen_width" ] &&
        [ $((Y + HEIGHT)) -le "$screen_height" ]; } ||
        fail "at $dpi dots per inch the $2 (${WIDTH}x$HEIGHT at $X,$Y) leaves the ${screen_width}x$screen_height screen"
}

for dpi in 120 144 192; do
    "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
        >"$work/reg.log" 2>&1 || { cat "$work/reg.log"; exit 1; }
    # A new system scale applies to the programs of a new session.
    wineserver -k 2>/dev/null || true
    (cd "$work/program" && exec "$wine" Tarvex.exe 2>"$work/program.log") &
    main="Tarvex Configuration Utility"
    window=$(wait_window "$main") || { cat "$work/program.log" >&2; exit 1; }
    on_screen "$window" "main window"
    # The focus starts on channel 1's Settings button.
    press "$main" space
    window=$(wait_window "$main - Channel 1 Settings")
    on_screen "$window" "settings window"
    wineserver -k 2>/dev/null || true
    "$wine" "$graphs" >"$work/graphs.log" 2>&1 || {
        cat "$work/graphs.log"
        fail "the graph tests fail at $dpi dots per inch"
    }
    if grep -q "SKIP.*labelsAreRenderedAtDeviceResolution" "$work/graphs.log"; then
        fail "at $dpi dots per inch the graph tests ran at a scale of 1"
    fi
done
