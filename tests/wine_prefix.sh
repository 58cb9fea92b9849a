#!/usr/bin/env bash
# Sets up the Wine prefix that $WINEPREFIX names for the Windows tests: Wine's own fonts in
# the prefix (Wine reads no others, and without them every face falls back to one font and
# caption buttons show letters), text smoothed as a Windows desktop smooths it by default
# (unsmoothed, small text loses strokes), windows left unmanaged, since no window manager
# runs (else each closing window waits for one), and no menu builder, which would write menu
# entries for the prefix into the user's home.
# With --keep-desktop, the holder (wine_desktop_holder.exe) keeps the prefix's desktop open
# until `wineserver -k`: otherwise every program with a window may start a desktop of its
# own, which holds the test's output open for seconds after the program has ended.
# usage: wine_prefix.sh [wine] [--keep-desktop <holder.exe>]
set -euo pipefail
wine=${1:-wine}
keep_desktop=${2:-}
holder=${3:-}
# Wine's helper processes keep any output pipe open long after this ends: they write to a
# file, shown when a step fails.
mkdir -p "$WINEPREFIX"
log=$WINEPREFIX/set-up.log
: >"$log"
trap '[ $? -eq 0 ] || cat "$log" >&2' EXIT
case ";${WINEDLLOVERRIDES:-};" in
*";winemenubuilder.exe=d;"*) ;;
*) export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d" ;;
esac
"$wine" wineboot -i >>"$log" 2>&1
fonts=$WINEPREFIX/drive_c/windows/Fonts
mkdir -p "$fonts"
for font in /usr/share/wine/fonts/*; do
    [ -e "$fonts/$(basename "$font")" ] || ln -s "$font" "$fonts/"
done
desktop='HKCU\Control Panel\Desktop'
{
    "$wine" reg add "$desktop" /v FontSmoothing /d 2 /f
    "$wine" reg add "$desktop" /v FontSmoothingType /t REG_DWORD /d 2 /f
    "$wine" reg add "$desktop" /v FontSmoothingGamma /t REG_DWORD /d 1400 /f
    "$wine" reg add "$desktop" /v FontSmoothingOrientation /t REG_DWORD /d 1 /f
    "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
    "$wine" reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /d '' /f
} >>"$log" 2>&1

if [ "$keep_desktop" = --keep-desktop ]; then
    setsid "$wine" "$holder" >>"$log" 2>&1 </dev/null &
    # The holder's use starts the desktop; until it runs, a test's program would start one
    # of its own. Other prefixes' desktops may run beside it: this one is told by its prefix.
    for _ in $(seq 200); do
        for desktop_pid in $(pgrep -f 'explorer\.exe /desktop'); do
            environment=$(tr '\0' '\n' <"/proc/$desktop_pid/environ" 2>/dev/null) || continue
            grep -qxF "WINEPREFIX=$WINEPREFIX" <<<"$environment" && exit 0
        done
        sleep 0.05
    done
    # The tests still run, each program starting a desktop as it needs one.
    echo "wine_prefix.sh: Wine's desktop did not start (no X display?); the tests will be slow" >&2
fi
