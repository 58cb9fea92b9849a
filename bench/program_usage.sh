#!/usr/bin/env bash
# The whole program on a simulated device under an X server of its own: time from launch
# to the main window shown, CPU share while viewing at 100 Hz, and peak memory.
# usage: xvfb-run -a bench/program_usage.sh <Tarvex> <folder of the simulated libTarvex.so> [seconds]
set -euo pipefail
program=$1
simulator=$2
seconds=${3:-10}
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }

start=$(date +%s%N)
LD_LIBRARY_PATH="$simulator" "$program" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
# xdotool's own --sync looks only twice a second; look every 5 ms instead.
for _ in $(seq 6000); do
    xdotool search --onlyvisible --name '^Tarvex Configuration Utility$' >/dev/null 2>&1 && break
    sleep 0.005
done
shown=$(date +%s%N)
echo "start-up to window shown: $(((shown - start) / 1000000)) ms"

sleep 2 # the device wait finds the device within a second; viewing runs from then on
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "CPU while viewing: %.2f%% of one core over %d s\n", 100 * t / hz / s, s }'
echo "peak memory: $(awk '/VmHWM/ { print $2, $3 }' "/proc/$pid/status")"
