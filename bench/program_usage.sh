#!/usr/bin/env bash
# The whole program on a simulated device under an X server of its own: time from launch
# to the main window shown, CPU share while viewing at 100 Hz, and peak memory. With
# "settings" last, the CPU share is taken with channel 1's settings window open on 32 steps.
# usage: xvfb-run -a bench/program_usage.sh <Tarvex> <folder of the simulated libTarvex.so>
#                                           [seconds] [settings]
set -euo pipefail
program=$1
# The program takes only absolute folders from LD_LIBRARY_PATH.
simulator=$(realpath "$2")
seconds=${3:-10}
settings=${4:-}
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }

device=$(mktemp -d)
# A device whose six channels have 32 steps, read in before the settings window opens.
if [ -n "$settings" ]; then
    head -c 512 /dev/zero >"$device/6148.bin"
    for c in 0 1 2 3 4 5; do
        printf '\x05\x04\x00\x01\x00' | dd of="$device/6148.bin" bs=1 seek=$((80 * c + 64)) \
            conv=notrunc status=none
    done
    printf 'TX' | dd of="$device/6148.bin" bs=1 seek=510 conv=notrunc status=none
fi

start=$(date +%s%N)
TARVEX_SIM_DIR="$device" LD_LIBRARY_PATH="$simulator" "$program" &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -rf "$device"' EXIT
# xdotool's own --sync looks only twice a second; look every 5 ms instead.
window=
for _ in $(seq 6000); do
    window=$(xdotool search --onlyvisible --name '^Tarvex Configuration Utility$' 2>/dev/null |
        head -n 1) && [ -n "$window" ] && break
    sleep 0.005
done
shown=$(date +%s%N)
echo "start-up to window shown: $(((shown - start) / 1000000)) ms"

sleep 2 # the device wait finds the device within a second; viewing runs from then on
if [ -n "$settings" ]; then
    xdotool windowfocus --sync "$window" key --clearmodifiers ctrl+r
    sleep 1
    xdotool key Return # the message that the configuration was read
    sleep 0.5
    # The first Settings button has the focus.
    xdotool windowfocus --sync "$window" key space
    sleep 1
    xdotool search --onlyvisible --name 'Channel 1 Settings$' >/dev/null ||
        { echo "the settings window did not open" >&2; exit 1; }
fi
# Nanoseconds on a CPU, all threads: clock ticks would count in steps of 0.1% over 10 s.
cpu_ns() { cat "/proc/$pid/task/"*/schedstat | awk '{ sum += $1 } END { print sum }'; }
before=$(cpu_ns)
sleep "$seconds"
after=$(cpu_ns)
awk -v t=$((after - before)) -v s="$seconds" -v w="${settings:+ with the settings window open}" \
    'BEGIN { printf "CPU while viewing%s: %.2f%% of one core over %d s\n", w, 100 * t / 1e9 / s, s }'
echo "peak memory: $(awk '/VmHWM/ { print $2, $3 }' "/proc/$pid/status")"
