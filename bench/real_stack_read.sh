#!/usr/bin/env bash
# Wall time of a full read (tarvexctl read, 512 exchanges) through the real stack, the
# real-device library on hidraw, usbhid and vhci-hcd to the emulated Tarvex on its USB/IP
# bus, against the same read from the simulator at the same latency, in the same guest.
# Prints the median and the slowest of <runs> runs of each, for each latency.
# usage: tests/guest/run_in_guest.sh bench/real_stack_read.sh <build folder> [runs] [ms...]
set -uo pipefail
build=$(realpath "$1") runs=${2:-9}
latencies=("${@:3}")
[ ${#latencies[@]} -gt 0 ] || latencies=(0 1)
bench=$(cd "$(dirname "$0")" && pwd)
. "$bench/../tests/guest/guest_lib.sh"
cd "$(mktemp -d)" || exit 1
mkdir -m 700 runtime
export XDG_RUNTIME_DIR=$PWD/runtime TARVEX_TEST_RUNTIME_DIR=$PWD/runtime

# measure <name> <command...>: milliseconds of each run, then the summary line.
measure() {
    local name=$1 start end times=()
    shift
    for _ in $(seq "$runs"); do
        start=$(date +%s%N)
        "$@" >/dev/null || fail "$name: $* failed"
        end=$(date +%s%N)
        times+=("$(((end - start) / 1000))")
    done
    printf '%s\n' "${times[@]}" | sort -n |
        awk -v name="$name" -v width=34 -f "$bench/run_times.awk"
}

for ms in "${latencies[@]}"; do
    start_server --device 6148 --late "$ms"
    attach 6148
    measure "real stack, answers $ms ms late" "$tarvexctl" read real.tvx
    stop_server
    wait_for 20 unplugged 6148 || fail "the device stayed on the bus"
    mkdir -p "sim-$ms"
    measure "simulator, latency $ms ms" env LD_LIBRARY_PATH="$build/sim" \
        TARVEX_SIM_DIR="$PWD/sim-$ms" TARVEX_SIM_LATENCY_US=$((ms * 1000)) \
        "$tarvexctl" read sim.tvx
done
