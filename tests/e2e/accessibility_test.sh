#!/usr/bin/env bash
# The built program read through AT-SPI, as a screen reader reads it, on a session bus and an
# accessibility bus of its own (dbus-run-session starts the first, which starts the second
# when asked), with a runtime folder of its own for the device locks. Runs under an X server.
# usage: accessibility_test.sh <Tarvex executable> <folder of the simulated libTarvex.so>
set -euo pipefail
program=$1
simulator=$2

. "$(dirname "$0")/driver.sh"
begin_work
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
TARVEX_SIM_LEVELS=moving LD_LIBRARY_PATH="$simulator" "$program" &
pid=$!
/usr/bin/python3 "$(dirname "$0")/accessibility_test.py"
status=0
timeout 20 tail --pid="$pid" -f /dev/null || status=$?
[ "$status" -eq 0 ] || fail "the program did not end"
wait "$pid"
pid=
