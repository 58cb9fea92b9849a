#!/usr/bin/env bash
# Wall time of whole runs of the built tarvexctl on the simulator at zero latency, process
# start and library loading included: read of six 32-step channels into a file, and write of
# them with the read-back. Prints the median and the slowest of <runs> runs of each, after
# those of a run that only starts (--version). The simulator keeps the device's memory in a
# file, which it reads or writes at every exchange: that is part of these figures too;
# bench/tarvexctl_bench measures the tool's own cost.
# usage: bench/tarvexctl_runs.sh <tarvexctl> <folder of the simulated libTarvex.so> [runs]
set -euo pipefail
program=$1 simulator=$(realpath "$2") runs=${3:-20}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime" "$work/device"
export XDG_RUNTIME_DIR="$work/runtime" TARVEX_TEST_RUNTIME_DIR="$work/runtime" \
    TARVEX_SIM_DIR="$work/device" LD_LIBRARY_PATH="$simulator"

python3 - "$work/full.tvx" <<'PYTHON'
import sys
image = bytearray(512)
for c in range(6):
    for i in range(32):
        image[80 * c + 2 * i] = i % 8
        image[80 * c + 2 * i + 1] = 4 + i
    image[80 * c + 64:80 * c + 70] = bytes([5, 4, 0, 1, 0, 0x30 + c])
open(sys.argv[1], "wb").write(image)
PYTHON
"$program" write "$work/full.tvx"

# measure <name> <arguments...>: milliseconds of each run, then the summary line.
measure() {
    local name=$1
    shift
    local times=()
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s%N)
        "$program" "$@" >/dev/null
        end=$(date +%s%N)
        times+=("$(((end - start) / 1000))")
    done
    printf '%s\n' "${times[@]}" | sort -n |
        awk -v name="$name" -v width=20 -f "$(dirname "$0")/run_times.awk"
}
measure "start only" --version
measure "read" read "$work/read.tvx"
measure "write (verified)" write "$work/full.tvx"
