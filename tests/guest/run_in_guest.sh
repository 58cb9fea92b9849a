#!/usr/bin/env bash
# run_in_guest.sh <command> [argument ...]: runs the command as root in a QEMU guest with
# Debian's kernel, over this machine's files (read-only, with a layer in memory over them),
# in the current folder, and exits with its status. What it prints is printed here after
# the guest stopped. Exit status 77, with the reason, when the guest cannot be had here. The
# guest's /tmp and /run are its own: a command in this machine's /tmp is not there.
#   TARVEX_GUEST_TIMEOUT  seconds the guest may run (default 540, within CTest's limit)
#   TARVEX_GUEST_CPUS     its processors (default: up to 4 of this machine's)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

skip() {
    echo "guest: $*"
    exit 77
}

[ $# -ge 1 ] || {
    echo "usage: run_in_guest.sh <command> [argument ...]" >&2
    exit 2
}
qemu=$(command -v qemu-system-x86_64) || skip "qemu-system-x86_64 is not installed"
busybox=$(command -v busybox) || skip "busybox is not installed"
for tool in modprobe usbip; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
# A kernel that cannot be had skips; one that could not be unpacked or indexed is a failure.
kernel=$("$here/guest_kernel.sh")
case $? in
0) ;;
77) exit 77 ;;
*)
    echo "guest: the kernel could not be made ready"
    exit 1
    ;;
esac
release=$(cat "$kernel/version")

run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
mkdir -p "$run/initramfs" "$run/results"

# The initramfs: busybox, and the modules that mounting the shared root takes, in the order
# their dependencies ask.
mkdir -p "$run/initramfs/bin"
cp "$busybox" "$run/initramfs/bin/busybox"
cp "$here/initramfs_init.sh" "$run/initramfs/init"
echo "$here/guest_boot.sh" >"$run/initramfs/boot-script"
: >"$run/initramfs/modules"
for wanted in virtio_mmio 9pnet_virtio 9p overlay; do
    modprobe -d "$kernel" -S "$release" --show-depends "$wanted" | while read -r _ path _; do
        name=$(basename "$path" .ko)
        grep -qx "$name" "$run/initramfs/modules" && continue
        cp "$path" "$run/initramfs/$name.ko"
        echo "$name" >>"$run/initramfs/modules"
    done
done
(cd "$run/initramfs" && find . | "$busybox" cpio -o -H newc 2>/dev/null | gzip -1) >"$run/initramfs.gz"

# boot <accelerator> <seconds> <results folder>: boots the guest on the command in the
# folder, until it stops or the time is up. Started in the background, it is the timeout
# process, which hands a signal on to QEMU.
boot() {
    local cpu=max,-smap append="console=ttyS0 quiet panic=-1"
    # SMAP stays off under emulation: with it, Wine's processes crash the guest's kernel.
    [ "$1" = kvm ] && cpu=host,-smap
    # Under emulation the guest's TSC runs at this machine's rate. Told it, the kernel does
    # not measure it against the PIT, which on a busy machine fails now and then, and then
    # the boot hangs.
    [ "$1" = kvm ] || [ -z "$tsc_khz" ] || append+=" tsc_early_khz=$tsc_khz"
    # QEMU warns that the shared root spans several file systems; their inode numbers may
    # meet, which nothing in the guest relies on.
    exec timeout --foreground -k 10 "$2" "$qemu" \
        -M microvm,rtc=on -cpu "$cpu" -accel "$1" -smp "$cpus" -m 3G \
        -no-reboot -display none -monitor none -serial "file:$3/../console" \
        -kernel "$kernel/vmlinux" -initrd "$run/initramfs.gz" \
        -append "$append tarvex.results=$3 tarvex.modules=$kernel/lib/modules" \
        -fsdev local,id=hostroot,path=/,security_model=none,readonly=on \
        -device virtio-9p-device,fsdev=hostroot,mount_tag=hostroot \
        -fsdev "local,id=results,path=$3,security_model=none" \
        -device virtio-9p-device,fsdev=results,mount_tag=results \
        </dev/null 2> >(grep -v 'Multiple devices detected in same VirtFS export' >&2)
}

# run_guest <accelerator> <seconds> <results folder>: boots the guest and waits for it; a
# guest that has not reached its boot script within a minute is stopped and booted again,
# twice at most. QEMU's exit status: 124 when the time ran out, 125 when it never booted.
run_guest() {
    local attempt guest deadline
    for attempt in 1 2 3; do
        rm -f "$3/booted"
        (boot "$@") &
        guest=$!
        deadline=$((SECONDS + 60))
        until [ -e "$3/booted" ] || ! kill -0 "$guest" 2>/dev/null; do
            if [ "$SECONDS" -ge "$deadline" ]; then
                echo "guest: no boot within 60 s (attempt $attempt); its console:" >&2
                tail -n 5 "$3/../console" >&2
                kill "$guest"
                wait "$guest"
                continue 2
            fi
            sleep 0.2
        done
        wait "$guest"
        return
    done
    return 125
}

# write_command <folder> <command> [argument ...]: the command the guest runs, in this
# folder.
write_command() {
    local folder=$1
    shift
    {
        printf 'cd %q || exit 125\n' "$PWD"
        printf 'exec'
        printf ' %q' "$@"
        printf '\n'
    } >"$folder/command"
}

cpus=${TARVEX_GUEST_CPUS:-$(($(nproc) < 4 ? $(nproc) : 4))}
tsc_khz=$(awk '/^cpu MHz/ { printf "%d", $4 * 1000; exit }' /proc/cpuinfo)
timeout=${TARVEX_GUEST_TIMEOUT:-540}

# KVM where this machine's KVM boots Debian's kernel, which not every host's does: tried
# once per kernel and host, the answer kept beside the kernel; software emulation otherwise.
accelerator_file=$kernel/accelerator-$(uname -r)
if [ ! -s "$accelerator_file" ]; then
    accelerator=tcg
    if [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
        mkdir -p "$run/probe"
        write_command "$run/probe" true
        run_guest kvm 15 "$run/probe" && [ "$(cat "$run/probe/status" 2>/dev/null)" = 0 ] &&
            accelerator=kvm
    fi
    echo "$accelerator" >"$accelerator_file.$$" && mv "$accelerator_file.$$" "$accelerator_file"
fi
accelerator=$(cat "$accelerator_file")
[ "$accelerator" = tcg ] && accelerator=tcg,thread=multi

write_command "$run/results" "$@"
started=$SECONDS
run_guest "$accelerator" "$timeout" "$run/results"
qemu_status=$?
[ -f "$run/results/output" ] && cat "$run/results/output"
if [ ! -f "$run/results/status" ]; then
    if [ "$qemu_status" -eq 125 ]; then
        echo "guest: did not boot in three attempts"
        exit 1
    elif [ "$qemu_status" -eq 124 ]; then
        echo "guest: did not stop within $timeout s; its console:"
    else
        echo "guest: stopped without the command's status (QEMU exit status $qemu_status); its console:"
    fi
    tail -n 40 "$run/console"
    exit 1
fi
echo "guest: $((SECONDS - started)) s from start to stop (${accelerator%%,*})"
exit "$(cat "$run/results/status")"
