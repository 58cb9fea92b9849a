#!/usr/bin/env bash
# Installs the build into a fresh prefix and runs the installed program: on the simulator,
# chosen with LD_LIBRARY_PATH, it keeps running; on the real-device library, found in its
# private folder, with no device plugged in it says so and ends. Runs under an X server
# (xvfb-run) for the message box, which xdotool answers.
# usage: install_test.sh <build folder> <bin dir> <private dir> <data dir>
#                        <folder of the simulated libTarvex.so>
set -euo pipefail
build=$1 bindir=$2 privatedir=$3 datadir=$4 simulator=$5

prefix=$(mktemp -d)
# A runtime folder of its own, for the devices' locks: other tests run programs meanwhile.
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR TARVEX_TEST_RUNTIME_DIR="$XDG_RUNTIME_DIR"
pid=
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    rm -rf "$prefix" "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT

fail() {
    echo "install test: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

expected=$(printf '%s\n' "$bindir/Tarvex" "$bindir/tarvexctl" "$privatedir/libTarvex.so" \
    "$privatedir/Tarvexrestart64" lib/udev/rules.d/70-tarvex.rules \
    "$datadir/applications/example.tarvex.Tarvex.desktop" \
    "$datadir/mime/packages/example.tarvex.Tarvex.xml" \
    "$datadir/metainfo/example.tarvex.Tarvex.metainfo.xml" \
    "$datadir"/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/tarvex.png \
    "$datadir/icons/hicolor/scalable/apps/tarvex.svg" \
    "$datadir"/man/man1/{Tarvex,tarvexctl}.1.gz \
    "$datadir"/doc/tarvex/{copyright,changelog.gz} \
    "$datadir/bash-completion/completions/tarvexctl" \
    "$datadir/tarvex/tarvexctl-configuration.schema.json" |
    sort)
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
[ "$installed" = "$expected" ] || fail "installed files differ: $(diff <(echo "$expected") <(echo "$installed"))"
for program in "$bindir/Tarvex" "$bindir/tarvexctl" "$privatedir/Tarvexrestart64"; do
    [ -x "$prefix/$program" ] || fail "$program is not executable"
done

# The program finds its library by paths of its own: no search path is written into it.
for program in Tarvex tarvexctl; do
    readelf -d "$prefix/$bindir/$program" | grep -qE '\((RPATH|RUNPATH)\)' &&
        fail "$program has a library search path"
done

# Each icon sits in the folder of its real size; the desktop entry names the program and the
# icon.
for icon in "$prefix/$datadir"/icons/hicolor/*x*/apps/tarvex.png; do
    folder=$(basename "$(dirname "$(dirname "$icon")")")
    size=$(od -An -tu1 -j16 -N8 "$icon" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }')
    [ "$size" = "$folder" ] || fail "the icon in $folder is $size pixels"
done
entry="$prefix/$datadir/applications/example.tarvex.Tarvex.desktop"
grep -qx 'Exec=Tarvex %f' "$entry" || fail "the desktop entry starts another program"
grep -qx 'Icon=tarvex' "$entry" || fail "the desktop entry names another icon"

# loaded <vendor library>: the process has that file mapped.
loaded() {
    grep -q " $(realpath "$1")\$" "/proc/$pid/maps"
}

# The simulator, chosen with LD_LIBRARY_PATH over the real library, finds its device and
# the program keeps running.
QT_QPA_PLATFORM=offscreen LD_LIBRARY_PATH="$simulator" "$prefix/$bindir/Tarvex" &
pid=$!
sleep 2
kill -0 "$pid" 2>/dev/null || fail "the program ended on the simulator"
loaded "$simulator/libTarvex.so" || fail "the simulator was not loaded"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=

# The real library, with no Tarvex on this machine: the start-up message, Enter, the end.
env -u LD_LIBRARY_PATH "$prefix/$bindir/Tarvex" &
pid=$!
window=
for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name '^Tarvex$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its message"
    sleep 0.1
done
[ -n "$window" ] || fail "no start-up message"
loaded "$prefix/$privatedir/libTarvex.so" || fail "the installed real-device library was not loaded"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Return
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status after the message"
xdotool search --name '^Tarvex Configuration Utility$' >/dev/null &&
    fail "the main window was shown without a device"
# tarvexctl finds the installed real-device library as the program does: no device here.
status=0
env -u LD_LIBRARY_PATH "$prefix/$bindir/tarvexctl" list >"$prefix/list" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the installed tarvexctl ended with $status: $(cat "$prefix/list")"
grep -q '^device 1  0x6148  ' "$prefix/list" || fail "the installed tarvexctl listed $(cat "$prefix/list")"
# Its help names the schema where it was installed.
"$prefix/$bindir/tarvexctl" help show >"$prefix/help"
grep -qF "$prefix/$datadir/tarvex/tarvexctl-configuration.schema.json" "$prefix/help" ||
    fail "the installed tarvexctl's help names no installed schema: $(cat "$prefix/help")"
# Its completion offers its commands.
completions=$(bash -c '. "$1"; COMP_WORDS=(tarvexctl re); COMP_CWORD=1; _tarvexctl
    printf "%s\n" "${COMPREPLY[@]}"' completion "$prefix/$datadir/bash-completion/completions/tarvexctl")
[ "$completions" = read ] || fail "completing 're' offered $completions"
completions=$(bash -c '. "$1"; COMP_WORDS=(tarvexctl monitor --r); COMP_CWORD=2; _tarvexctl
    printf "%s\n" "${COMPREPLY[@]}"' completion "$prefix/$datadir/bash-completion/completions/tarvexctl")
[ "$completions" = --range ] || fail "completing 'monitor --r' offered $completions"

echo "install test: installed files, no search path, simulator and real-device start-up as expected"
