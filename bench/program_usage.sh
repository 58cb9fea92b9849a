#!/usr/bin/env bash
# The whole program beside viewing_floor, the least program doing the same viewing, each on a
# simulated device of its own, under an X server of their own: for each, the time from launch
# to the main window shown, the CPU share while viewing at 100 Hz and the peak memory. In each
# pair the two start one after the other, the first alternating, and are viewed over the same
# seconds; the medians of each figure and of the pairs' ratios close. With "settings" last,
# both are measured with a 32-step settings window open: the program's channel 1, read from
# the device first, and the floor's second window. The display scale is QT_SCALE_FACTOR's,
# for both. A screen of 1920 x 1200 takes both windows whole at a scale of 2.
# usage: xvfb-run -a -s '-screen 0 1920x1200x24' bench/program_usage.sh <Tarvex>
#            <viewing_floor> <folder of the simulated libTarvex.so> [seconds] [pairs] [settings]
set -euo pipefail
program=$1
floor=$2
# The programs take only absolute folders from LD_LIBRARY_PATH.
simulator=$(realpath "$3")
seconds=${4:-10}
pairs=${5:-10}
settings=${6:-}
for binary in "$program" "$floor"; do
    [ -x "$binary" ] || { echo "no program at $binary" >&2; exit 1; }
done

device=$(mktemp -d)
floor_device=$(mktemp -d)
results=$(mktemp)
pids=()
trap '[ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true; rm -rf "$device" "$floor_device" "$results"' EXIT
# A device whose six channels have 32 steps, read in before the settings window opens.
head -c 512 /dev/zero >"$device/6148.bin"
for c in 0 1 2 3 4 5; do
    printf '\x05\x04\x00\x01\x00' | dd of="$device/6148.bin" bs=1 seek=$((80 * c + 64)) \
        conv=notrunc status=none
done
printf 'TX' | dd of="$device/6148.bin" bs=1 seek=510 conv=notrunc status=none

# Sets window to the one named $1; xdotool's own --sync looks only twice a second, this every
# 5 ms.
wait_for_window() {
    window=
    for _ in $(seq 6000); do
        window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) &&
            [ -n "$window" ] && return
        sleep 0.005
    done
    echo "no window named $1" >&2
    exit 1
}

# Nanoseconds on a CPU of process $1, all threads: clock ticks would count in steps of 0.1%
# over 10 s.
cpu_ns() { cat "/proc/$1/task/"*/schedstat | awk '{ sum += $1 } END { print sum }'; }

# Starts "tarvex" or "floor" and waits for its main window; sets its pid and start-up in ms.
launch() {
    local start
    start=$(date +%s%N)
    if [ "$1" = tarvex ]; then
        TARVEX_SIM_DIR="$device" LD_LIBRARY_PATH="$simulator" "$program" &
        tarvex_pid=$!
        pids+=("$tarvex_pid")
        wait_for_window '^Tarvex Configuration Utility$'
        tarvex_window=$window
        tarvex_up=$((($(date +%s%N) - start) / 1000000))
    else
        TARVEX_SIM_DIR="$floor_device" LD_LIBRARY_PATH="$simulator" "$floor" ${settings:+"$settings"} &
        floor_pid=$!
        pids+=("$floor_pid")
        wait_for_window '^Viewing floor$'
        floor_up=$((($(date +%s%N) - start) / 1000000))
    fi
}

median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "scale ${QT_SCALE_FACTOR:-1}, ${seconds} s a pair, ${pairs} pairs${settings:+, settings window open}"
for i in $(seq "$pairs"); do
    # Started one after the other, the first alternating, so that each start-up is timed
    # alone; then both viewed over the same seconds, so that what else the machine does
    # weighs on both alike.
    pids=()
    if [ $((i % 2)) -eq 1 ]; then order="tarvex floor"; else order="floor tarvex"; fi
    for which in $order; do
        launch "$which"
    done
    sleep 2 # the program's device wait finds the device within a second
    if [ -n "$settings" ]; then
        xdotool windowfocus --sync "$tarvex_window" key --clearmodifiers ctrl+r
        sleep 1
        xdotool key Return # the message that the configuration was read
        sleep 0.5
        # The first Settings button has the focus.
        xdotool windowfocus --sync "$tarvex_window" key space
        sleep 1
        xdotool search --onlyvisible --name 'Channel 1 Settings$' >/dev/null ||
            { echo "the settings window did not open" >&2; exit 1; }
    fi
    tarvex_before=$(cpu_ns "$tarvex_pid")
    floor_before=$(cpu_ns "$floor_pid")
    sleep "$seconds"
    tarvex_cpu=$(($(cpu_ns "$tarvex_pid") - tarvex_before))
    floor_cpu=$(($(cpu_ns "$floor_pid") - floor_before))
    tarvex_peak=$(awk '/VmHWM/ { print $2 }' "/proc/$tarvex_pid/status")
    floor_peak=$(awk '/VmHWM/ { print $2 }' "/proc/$floor_pid/status")
    kill "${pids[@]}"
    wait "${pids[@]}" 2>/dev/null || true
    pids=()
    awk -v t="$tarvex_cpu" -v f="$floor_cpu" -v s="$seconds" \
        -v tu="$tarvex_up" -v fu="$floor_up" -v tm="$tarvex_peak" -v fm="$floor_peak" \
        -v i="$i" -v out="$results" 'BEGIN {
            tc = 100 * t / 1e9 / s
            fc = 100 * f / 1e9 / s
            printf "pair %d: Tarvex %.3f%% CPU, %d ms start-up, %d kB; ", i, tc, tu, tm
            printf "floor %.3f%% CPU, %d ms, %d kB\n", fc, fu, fm
            printf "%.4f %.4f %d %d %d %d\n", tc, fc, tu, fu, tm, fm >>out
        }'
done
column() { awk -v c="$1" '{ print $c }' "$results" | median; }
ratio() { awk -v a="$1" -v b="$2" '{ print $a / $b }' "$results" | median; }
printf 'CPU while viewing: Tarvex %s%%, floor %s%% of one core; ratio median %.3f\n' \
    "$(column 1)" "$(column 2)" "$(ratio 1 2)"
printf 'start-up to window shown: Tarvex %s ms, floor %s ms; ratio median %.2f\n' \
    "$(column 3)" "$(column 4)" "$(ratio 3 4)"
printf 'peak memory: Tarvex %s kB, floor %s kB; ratio median %.2f\n' \
    "$(column 5)" "$(column 6)" "$(ratio 5 6)"
