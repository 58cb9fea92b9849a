# shellcheck shell=bash
# Sourced by the end-to-end tests: driving a program's windows on an X server with xdotool,
# and writing bytes into a device's memory file. $pid is the program under test, empty when
# none runs; a test that cannot follow its program by pid sets program_alive to its own test.

# begin_work: $work, a folder of the test's own that goes at its end with the program it ran
# ($pid), holding a runtime folder (the device locks) and a settings folder (the file
# dialog's history) of the test's own.
begin_work() {
    work=$(mktemp -d)
    pid=
    trap end_work EXIT
    mkdir -m 700 "$work/runtime"
    export XDG_RUNTIME_DIR="$work/runtime" TARVEX_TEST_RUNTIME_DIR="$work/runtime" \
        XDG_CONFIG_HOME="$work/config"
}

end_work() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}

# end_wine_work: the end of a test whose Wine prefix lies in $work: the prefix's processes
# end first, and may still be leaving it for a moment.
end_wine_work() {
    wineserver -k 2>/dev/null || true
    for _ in $(seq 50); do
        rm -rf "$work" 2>/dev/null && break
        sleep 0.1
    done
}

fail() {
    echo "$(basename "$0"): $*" >&2
    exit 1
}

program_alive() {
    kill -0 "$pid" 2>/dev/null
}

# put <file> <offset> <byte>...
put() {
    local file=$1 offset=$2
    shift 2
    for byte in "$@"; do
        printf '%b' "\\x$(printf %02x "$byte")" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
        offset=$((offset + 1))
    done
}

# A device that holds the default configuration with Ctrl+A on channel 1's first step and a
# 3-second power-on delay, and no marker, so that only a complete write sets it.
# device_memory <file>
device_memory() {
    head -c 512 /dev/zero >"$1"
    for c in 0 1 2 3 4 5; do
        put "$1" $((80 * c + 64)) 3 4 0 1 0 $((0x30 + c))
    done
    put "$1" 0 1 4
    put "$1" 508 3
}

# wait_window <title>: prints the visible window with exactly this title.
wait_window() {
    local title=$1 window
    for _ in $(seq 150); do
        if window=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1) &&
            [ -n "$window" ]; then
            echo "$window"
            return 0
        fi
        program_alive || fail "the program ended while waiting for \"$title\""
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

# dismiss <window title> <key>: presses the key in the window until the window is gone; a key
# that arrives before the program has made the new window active is lost. A window slow to
# close (a busy machine, the sanitizers) is given five seconds before it gets the key again: a
# second key reaching the window under it would act there.
dismiss() {
    local window
    window=$(wait_window "$1")
    for _ in $(seq 10); do
        xdotool windowfocus --sync "$window" 2>/dev/null || return 0
        xdotool key --clearmodifiers "$2"
        for _ in $(seq 50); do
            xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -qx "$window" || return 0
            sleep 0.1
        done
    done
    fail "\"$1\" stays open"
}

# save_as <file name>: types the name over the one the Save File dialog proposes.
save_as() {
    local window
    window=$(wait_window "Save File")
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers End shift+Home
    xdotool type --delay 5 "$1"
    # The first Return may only take a completion that the dialog offers for the name.
    dismiss "Save File" Return
}

# wait_file <file>
wait_file() {
    for _ in $(seq 50); do
        [ -f "$1" ] && return 0
        sleep 0.1
    done
    fail "no file $1"
}

# check_read_write_save <device memory> <initial memory> <saved file>: the file holds what
# was read; the device holds it too, now with the marker of a write.
check_read_write_save() {
    cmp "$3" "$2" || fail "the saved file is not the configuration read"
    cmp -n 510 "$1" "$2" || fail "the device lost its configuration"
    local marker
    marker=$(od -An -tx1 -j510 -N2 "$1" | tr -d ' ')
    [ "$marker" = "5458" ] || fail "the device holds no complete write (marker $marker)"
}
