#!/usr/bin/env bash
# Runs the restart tool as its caller would: without the one fragment it prints its usage
# text, byte for byte, and ends with 0; with it, it prints nothing and ends with -1.
# usage: usage_test.sh [<emulator>] <Tarvexrestart64 executable>
set -euo pipefail

tool=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "usage test: $*" >&2
    exit 1
}

# The program that uses it, by the name it has on the tool's system.
program=Tarvex
[ "${#tool[@]}" -eq 1 ] || program=Tarvex.exe
printf '\nThis tool is used by %s and is not intended to be run by a user.\n' "$program" >"$work/usage"
: >"$work/nothing"

# run <expected status> <expected output file> <arguments>...
run() {
    local status=0 expected=$1 output=$2
    shift 2
    "${tool[@]}" "$@" >"$work/out" 2>"$work/err" || status=$?
    [ "$status" -eq "$expected" ] || fail "$# argument(s): status $status, not $expected"
    cmp "$work/out" "$output" || fail "$# argument(s): unexpected output: $(od -c "$work/out")"
    # Wine may write notes of its own on the error stream.
    if [ "${#tool[@]}" -eq 1 ] && [ -s "$work/err" ]; then
        fail "$# argument(s): wrote to the error stream: $(cat "$work/err")"
    fi
}

run 0 "$work/usage"
run 0 "$work/usage" "vid_04b4&pid_6148" "vid_04b4&pid_6149"
run 0 "$work/usage" "" ""
# Upper-case letters never match, so no device on this machine is restarted.
run 255 "$work/nothing" "NO DEVICE"
run 255 "$work/nothing" ""
echo "usage test: usage text and exit statuses as expected"
