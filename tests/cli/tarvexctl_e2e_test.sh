#!/usr/bin/env bash
# The built tarvexctl on the simulated device, as a user runs it: read, write with its
# read-back (also on a device with a faulty memory cell, and on one that answers wrong), show
# and import, diff, monitor, and the exit status and message of every kind of bad input. With a runner (wine) it runs
# the Windows build, which loads Tarvex.dll from its own folder only.
# usage: tarvexctl_e2e_test.sh <tarvexctl> <simulated vendor library> <stuck-cell vendor library>
#                          [runner [runtime DLLs...]]
set -euo pipefail
# shellcheck disable=SC2034 # simulator and stuck are read through ${!library}
program=$1 simulator=$2 stuck=$3 runner=${4:-}
runtime=("${@:5}")

schema=$(cd "$(dirname "$0")/../.." && pwd)/docs/tarvexctl-configuration.schema.json
work=$(mktemp -d)
monitor=
cleanup() {
    [ -z "$monitor" ] || kill "$monitor" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "tarvexctl test: $*" >&2
    exit 1
}

# A folder per vendor library, where the tool finds it: on Linux through LD_LIBRARY_PATH,
# on Windows beside a copy of the tool.
for library in simulator stuck; do
    mkdir "$work/$library"
    if [ -n "$runner" ]; then
        # The tool is linked statically; the libraries take the runtime DLLs from beside it,
        # as in the Windows package.
        cp "$program" "${runtime[@]}" "$work/$library/"
        cp "${!library}" "$work/$library/Tarvex.dll"
    else
        ln -s "${!library}" "$work/$library/libTarvex.so"
    fi
done
mkdir "$work/files" "$work/device"
mkdir -m 700 "$work/runtime"
# The device locks in a folder of this run's own.
export XDG_RUNTIME_DIR="$work/runtime" TARVEX_TEST_RUNTIME_DIR="$work/runtime"
cd "$work/files"

# native <path>: the path as the tool's platform spells it.
native() {
    if [ -n "$runner" ]; then winepath -w "$1"; else echo "$1"; fi
}
export TARVEX_SIM_DIR
TARVEX_SIM_DIR=$(native "$work/device")

# run_on <library> <arguments...>: the tool's exit status; its output in $work/out and
# $work/err, without the carriage returns of Windows.
run_on() {
    local library=$1 status=0
    shift
    if [ -n "$runner" ]; then
        "$runner" "$work/$library/$(basename "$program")" "$@" >"$work/out.raw" 2>"$work/err.raw" ||
            status=$?
    else
        LD_LIBRARY_PATH="$work/$library" "$program" "$@" >"$work/out.raw" 2>"$work/err.raw" ||
            status=$?
    fi
    tr -d '\r' <"$work/out.raw" >"$work/out"
    tr -d '\r' <"$work/err.raw" >"$work/err"
    return $status
}
run() {
    run_on simulator "$@"
}

# start_monitor <lines> <arguments...>: monitor in the background on the simulator, its
# output in $work/monitor, its pid in $monitor; then waits for that many lines of levels, or
# ten seconds.
start_monitor() {
    local lines=$1
    shift
    if [ -n "$runner" ]; then
        "$runner" "$work/simulator/$(basename "$program")" monitor "$@" >"$work/monitor" 2>&1 &
    else
        LD_LIBRARY_PATH="$work/simulator" "$program" monitor "$@" >"$work/monitor" 2>&1 &
    fi
    monitor=$!
    for _ in $(seq 100); do
        [ "$(grep -c '^Levels: ' "$work/monitor" || true)" -ge "$lines" ] && break
        sleep 0.1
    done
}

# expect <status> <command...>: runs a command of the tool and checks its exit status.
expect() {
    local expected=$1 status=0
    shift
    run "$@" || status=$?
    [ "$status" -eq "$expected" ] ||
        fail "tarvexctl $* ended with $status, not $expected: $(cat "$work/err")"
}

# expect_error <status> <message> <command...>: and that its one line on standard error is it.
expect_error() {
    local status=$1 message=$2
    shift 2
    expect "$status" "$@"
    [ "$(cat "$work/err")" = "tarvexctl: $message" ] ||
        fail "tarvexctl $* said '$(cat "$work/err")', not 'tarvexctl: $message'"
}

# image <name> <kind>: writes a 512-byte configuration file the program would write.
image() {
    python3 - "$1" "$2" <<'PYTHON'
import sys
name, kind = sys.argv[1], sys.argv[2]
image = bytearray(512)
for c in range(6):
    b = 80 * c
    if kind == "default":
        image[b + 64:b + 70] = bytes([3, 4, 0, 1, 0, 0x30 + c])
    elif kind == "edges":
        # 32 steps, every modifier byte and key code somewhere, the top of every range.
        for i in range(32):
            image[b + 2 * i] = (255 - 37 * c - 5 * i) % 256
            image[b + 2 * i + 1] = (43 * c + 7 * i) % 256
        image[b + 64:b + 70] = bytes([5, 2 * (c % 2) + 4 * (c // 3 % 2), 100, 2, 3, 255 - c])
    elif kind == "mixed":
        # Directional, joystick only, neither, both with 16 steps, 4 steps, 2 steps.
        setting = [(6, 7, 0, 0, 0, 0x30), (0, 0, 0, 0, 1, 0x46), (0, 0, 0, 0, 2, 0),
                   (4, 4, 1, 0, 3, 0x38), (2, 2, 55, 1, 0, 0x33), (1, 6, 0, 2, 0, 0x35)][c]
        image[b + 64:b + 70] = bytes(setting)
        steps = [2, 0, 0, 16, 4, 2][c]
        for i in range(steps):
            image[b + 2 * i] = i % 8
            image[b + 2 * i + 1] = 4 + i
image[508] = {"default": 0, "edges": 30, "mixed": 12}[kind]
open(name, "wb").write(image)
PYTHON
}

# The same bytes, but the device's memory holds the marker "TX" at 510 and 511.
same_but_marker() {
    cmp -n 510 "$1" "$2" >/dev/null || fail "$2 differs from $1: $(cmp -l -n 510 "$1" "$2" | head -3)"
    [ "$(od -An -tx1 -j510 -N2 "$2" | tr -d ' ')" = 5458 ] || fail "$2 holds no marker"
}

run --version
grep -qxE 'tarvexctl [0-9]+\.[0-9]+' "$work/out" || fail "--version says $(cat "$work/out")"
for command in list read write show import diff monitor help; do
    expect 0 "$command" --help
    grep -q "Usage: .*$command" "$work/out" || fail "$command --help shows no usage"
    cp "$work/out" "$work/help"
    expect 0 help "$command"
    cmp -s "$work/out" "$work/help" || fail "help $command is not $command --help"
done
# Piped, help is wrapped at 80 columns; but for the schema's path, which is one word.
expect 0 --help
grep -qx '  130  stopped by SIGINT (Ctrl+C; on Windows also Ctrl+Break)' "$work/out" ||
    fail "--help lists no exit status 130: $(cat "$work/out")"
for command in "" show; do
    expect 0 help $command
    awk 'length($0) > 80 && NF > 1 { print; bad = 1 } END { exit bad }' "$work/out" ||
        fail "help $command has lines over 80 columns"
done
# On a terminal, to its width.
if [ -z "$runner" ]; then
    LD_LIBRARY_PATH="$work/simulator" script -qec "stty cols 50; $program --help" /dev/null |
        tr -d '\r' >"$work/out"
    grep -q '^Exit status:$' "$work/out" || fail "--help on a terminal said $(cat "$work/out")"
    awk 'length($0) > 50 && NF > 1 { print; bad = 1 } END { exit bad }' "$work/out" ||
        fail "--help on a terminal 50 columns wide has longer lines"
fi

# A fresh device holds the default configuration.
image default.tvx default
expect 0 list
[ "$(cat "$work/out")" = "$(printf 'device 1  0x6148  present\ndevice 2  0x6149  absent')" ] ||
    fail "list says $(cat "$work/out")"
expect 0 read fresh.tvx
cmp fresh.tvx default.tvx || fail "a fresh device does not read as the default image"

# A crafted image lands where the device keeps it, byte for byte.
for kind in edges mixed; do
    image "$kind.tvx" "$kind"
    rm -f "$work/device/6148.bin"
    expect 0 write "$kind.tvx"
    same_but_marker "$kind.tvx" "$work/device/6148.bin"
    expect 0 read "$kind-back.tvx"
    cmp "$kind.tvx" "$kind-back.tvx" || fail "$kind does not read back"
done

# A memory cell that does not keep what was written: the read-back names the value.
status=0
run_on stuck write default.tvx || status=$?
[ "$status" -eq 3 ] || fail "a write to a faulty cell ended with $status"
grep -qx 'tarvexctl: Error while writing to the Tarvex (1): Channel 2 Hysteresis (address 147) reads back 0x00, written 0x01' \
    "$work/err" || fail "the failed verify said $(cat "$work/err")"
run_on stuck write --no-verify default.tvx || fail "without the read-back the write ended with $?"

# show --json and import give back every image, and the document follows its schema.
for kind in default edges mixed; do
    expect 0 show --json "$kind.tvx"
    cp "$work/out" "$kind.json"
    python3 -c 'import json, sys, jsonschema
jsonschema.validate(json.load(open(sys.argv[1])), json.load(open(sys.argv[2])))' \
        "$kind.json" "$schema" || fail "$kind.json does not follow the schema"
    expect 0 import "$kind.json" "$kind-imported.tvx"
    cmp "$kind.tvx" "$kind-imported.tvx" || fail "$kind does not come back through JSON"
done
expect 0 show mixed.tvx
grep -qx '  Step 2 (rising): Ctrl+B' "$work/out" || fail "show of mixed.tvx: $(cat "$work/out")"

# diff: equal, different, and against the device, which holds mixed.tvx.
expect 0 write mixed.tvx
expect 0 diff default.tvx fresh.tvx
[ ! -s "$work/out" ] || fail "diff of equal files printed $(cat "$work/out")"
expect 1 diff default.tvx mixed.tvx
grep -qx 'Power-on delay: Disabled -> 12 sec' "$work/out" || fail "diff printed $(cat "$work/out")"
grep -qx 'Channel 2 Outputs: Keyboard -> Joystick' "$work/out" || fail "diff printed $(cat "$work/out")"
expect 0 diff device:1 mixed.tvx
expect 1 diff edges.tvx device:1
expect_error 2 "a device is device:1 or device:2 (see tarvexctl diff --help)" diff device:3 mixed.tvx

# Bad input: its exit status, one line, and no file behind.
head -c 511 default.tvx >short.tvx
expect_error 4 "short.tvx: Invalid configuration file: 511 bytes long, where a configuration is 512" write short.tvx
expect_error 4 "short.tvx: Invalid configuration file: 511 bytes long, where a configuration is 512" show short.tvx
expect_error 4 "absent.tvx: Error opening the file: No such file or directory" diff absent.tvx default.tvx
mkdir folder.tvx
expect_error 4 "folder.tvx: Error opening the file: Is a directory" show folder.tvx
expect_error 4 "folder.tvx: Error saving file: Is a directory" read folder.tvx
expect_error 4 "default.json: Invalid configuration file; it looks like JSON: convert it with 'tarvexctl import default.json OUT.tvx'" \
    write default.json
python3 - <<'PYTHON'
import json
document = json.load(open("default.json"))
for name, edit in {
    "type": lambda d: d.update(power_on_delay="5"),
    "range": lambda d: d["channels"][4].update(periodic_keystrokes=101),
    "key": lambda d: d["channels"][0]["keys"].__setitem__(3, "Ctrl+Hyper"),
}.items():
    bad = json.loads(json.dumps(document))
    edit(bad)
    json.dump(bad, open("bad-" + name + ".json", "w"))
PYTHON
expect_error 4 'bad-type.json: power_on_delay: "5" is not allowed; allowed: a whole number 0 to 30 (seconds; 0 is Disabled)' \
    import bad-type.json out.tvx
expect_error 4 'bad-range.json: channels[4].periodic_keystrokes: 101 is not allowed; allowed: a whole number 0 to 100 (tenths of a second; 0 is Disabled)' \
    import bad-range.json out.tvx
expect 4 import bad-key.json out.tvx
grep -qx 'tarvexctl: bad-key.json: channels\[0\].keys\[3\]: "Ctrl+Hyper" is not allowed; allowed: a text of modifiers .* for a code 0 to 255 without a name' \
    "$work/err" || fail "an unknown key name gave $(cat "$work/err")"
python3 - <<'PYTHON'
import json
document = json.load(open("default.json"))
document["channels"][0]["keys"][3] = "ctrl+w"
json.dump(document, open("lower-key.json", "w"))
document["channels"][0]["keys"][3] = "Ctrl+Scrl Lck"
json.dump(document, open("near-key.json", "w"))
PYTHON
expect 0 import lower-key.json lower-key.tvx
expect 0 show lower-key.tvx
grep -qx '  Step 4: Ctrl+W' "$work/out" || fail "ctrl+w was imported as $(grep 'Step 4' "$work/out")"
expect 4 import near-key.json out.tvx
grep -q '; did you mean "Ctrl+Scrl Lock"?$' "$work/err" || fail "an unknown key name gave $(cat "$work/err")"
printf '{"version": ' >cut.json
expect 4 import cut.json out.tvx
[ ! -e out.tvx ] || fail "a failed import left out.tvx"
expect 2
expect_error 2 "unknown command 'bogus' (see tarvexctl --help)" bogus
expect_error 2 "unknown command 'lsit'; did you mean 'list'? (see tarvexctl --help)" lsit
expect_error 2 "unknown option '--device' for list (see tarvexctl list --help)" list --device 3
expect_error 2 "option '--device' is not taken by list (see tarvexctl list --help)" --device 1 list
expect_error 2 "unknown command 'bogus' (see tarvexctl --help)" help bogus
TARVEX_SIM_DEVICES=none expect_error 3 "The Tarvex (2) was not found" --device 2 show
expect 2 read
expect 2 read --device 3 x.tvx
expect 2 show --device 1 default.tvx

TARVEX_SIM_DEVICES=none expect_error 3 "The Tarvex (1) was not found" read none.tvx
TARVEX_SIM_DEVICES=none expect_error 3 "The Tarvex (2) was not found" write --device 2 default.tvx
[ ! -e none.tvx ] || fail "a read of no device left a file"

# Output that cannot be written is no success: a file error naming the cause, whatever
# printed it.
for args in list show "show --json" "diff default.tvx edges.tvx" --help; do
    status=0
    # shellcheck disable=SC2086
    if [ -n "$runner" ]; then
        "$runner" "$work/simulator/$(basename "$program")" $args >/dev/full 2>"$work/err.raw" ||
            status=$?
    else
        LD_LIBRARY_PATH="$work/simulator" "$program" $args >/dev/full 2>"$work/err.raw" ||
            status=$?
    fi
    [ "$status" -eq 4 ] || fail "tarvexctl $args into a full disk ended with $status"
    [ "$(tr -d '\r' <"$work/err.raw")" = \
        "tarvexctl: cannot write to standard output: No space left on device" ] ||
        fail "tarvexctl $args into a full disk said '$(cat "$work/err.raw")'"
done

# Hostile input: a JSON document made to crash the import, and a file name made to command
# the terminal. Each ends with the file error and one line, the controls shown escaped.
printf '{"version": 1e400}' >overflow.json
expect_error 4 "overflow.json: not JSON: number overflow parsing '1e400'" import overflow.json out.tvx
python3 -c 'print("[" * 100000 + "]" * 100000)' >deep.json
expect_error 4 "deep.json: not a configuration document: nested more than 64 levels deep" \
    import deep.json out.tvx
[ ! -e out.tvx ] || fail "a refused import left out.tvx"
expect_error 4 'in\x1b]0;title\x07\tname.json: Error opening the file: No such file or directory' \
    import $'in\e]0;title\a\tname.json' out.tvx
expect_error 2 "unknown command 'mon\\x1b[2Jitor' (see tarvexctl --help)" $'mon\e[2Jitor'

# monitor, piped: lines of the moving levels, until Ctrl-C.
start_monitor 5
[ "$(grep -c '^Levels: ' "$work/monitor" || true)" -ge 5 ] ||
    fail "monitor printed $(cat "$work/monitor")"
head -n 1 "$work/monitor" | tr -d '\r' | grep -qx 'Viewing device 1' || fail "monitor began with $(head -n 1 "$work/monitor")"
[ "$(tr -d '\r' <"$work/monitor" | grep '^Levels: ' | sort -u | wc -l)" -ge 2 ] ||
    fail "the levels did not move: $(cat "$work/monitor")"
tr -d '\r' <"$work/monitor" | grep '^Levels: ' | grep -qvE '^Levels:( [0-9]{1,3}){6}$' &&
    fail "monitor printed a malformed line"
# Under Wine, SIGINT reaches the tool as the console's Ctrl+C.
kill -INT "$monitor"
status=0
wait "$monitor" || status=$?
monitor=
[ "$status" -eq 0 ] || fail "monitor ended with $status after Ctrl-C"

# monitor --range: Ctrl-C ends it with each channel's lowest and highest level, which the
# moving levels have drawn apart.
start_monitor 10 --range
kill -INT "$monitor"
status=0
wait "$monitor" || status=$?
monitor=
[ "$status" -eq 0 ] || fail "monitor --range ended with $status after Ctrl-C"
tr -d '\r' <"$work/monitor" | grep -E '^Channel [1-6]: ' >"$work/ranges" || true
[ "$(grep -cE '^Channel [1-6]: lowest [0-9]{1,3}, highest [0-9]{1,3}$' "$work/ranges")" -eq 6 ] ||
    fail "monitor --range ended with $(cat "$work/monitor")"
awk '{ low = $4 + 0; high = $6 + 0; if (low > high) bad = 1; if (low < high) moved = 1 }
     END { exit bad || !moved }' "$work/ranges" ||
    fail "monitor --range gave the ranges $(cat "$work/ranges")"

# A device that answers wrong now and then, each way it can: a read or a write is done only
# with the device's bytes, and the levels watched are the device's. (A level answer carries
# no address, so a stale one cannot be told from a right one; that one is left out.)
for kind in wrong-address wrong-command stale short unstored timeout; do
    expect 0 write mixed.tvx
    rm -f faulty.tvx
    status=0
    # shellcheck disable=SC2162 # tarvexctl's read, not the shell's
    TARVEX_SIM_FAULT=$kind:37 run read faulty.tvx || status=$?
    if [ "$kind" = unstored ]; then
        [ "$status" -eq 0 ] || fail "a read with $kind answers ended with $status"
        cmp faulty.tvx mixed.tvx || fail "a read with $kind answers read other bytes"
    else
        [ "$status" -eq 3 ] || fail "a read with $kind answers ended with $status"
        [ ! -e faulty.tvx ] || fail "a read with $kind answers left a file"
    fi
    status=0
    TARVEX_SIM_FAULT=$kind:37 run write edges.tvx || status=$?
    [ "$status" -eq 3 ] || fail "a write with $kind answers ended with $status"
done
# A timeout loses the device, which is found again a second later.
for fault in wrong-command:3 short:3 timeout:40; do
    kind=${fault%:*}
    TARVEX_SIM_FAULT=$fault TARVEX_SIM_LEVELS=10,20,30,40,50,60 start_monitor 5
    kill -INT "$monitor"
    wait "$monitor" || true
    monitor=
    [ "$(grep -c '^Levels: ' "$work/monitor" || true)" -ge 5 ] ||
        fail "monitor with $kind answers printed $(cat "$work/monitor")"
    tr -d '\r' <"$work/monitor" | grep '^Levels: ' | grep -vx 'Levels: 10 20 30 40 50 60' &&
        fail "monitor with $kind answers showed levels the device does not have"
done

# Ctrl-C in a write: stopped at the next exchange, handed back without the marker, 130; the
# next read says the configuration is incomplete, with status 5.
image edges.tvx edges
expect 0 write default.tvx
if [ -n "$runner" ]; then
    TARVEX_SIM_LATENCY_US=20000 "$runner" "$work/simulator/$(basename "$program")" write edges.tvx \
        >/dev/null 2>"$work/err.raw" &
else
    TARVEX_SIM_LATENCY_US=20000 LD_LIBRARY_PATH="$work/simulator" "$program" write edges.tvx \
        >/dev/null 2>"$work/err.raw" &
fi
writer=$!
# The write has begun once the marker is cleared.
for _ in $(seq 300); do
    [ "$(od -An -tu1 -j510 -N1 "$work/device/6148.bin" | tr -d ' ')" = 0 ] && break
    sleep 0.05
done
kill -INT "$writer"
status=0
wait "$writer" || status=$?
[ "$status" -eq 130 ] || fail "a write ended with $status after Ctrl-C: $(cat "$work/err.raw")"
tr -d '\r' <"$work/err.raw" | grep -qE '^tarvexctl: stopped by (SIGINT|Ctrl\+C) during the write to the Tarvex \(1\): it holds an incomplete configuration' ||
    fail "a write stopped by Ctrl-C said: $(cat "$work/err.raw")"
tr -d '\r' <"$work/err.raw" | grep -qx 'tarvexctl: The Tarvex (1) was handed back' ||
    fail "a write stopped by Ctrl-C did not hand the device back: $(cat "$work/err.raw")"
expect 5 read cut.tvx
echo "tarvexctl test: passed"
